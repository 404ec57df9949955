"""Stopped and continued under a job-control shell: SIGTSTP hands the terminal back as at the
end, `fg` takes it again and redraws the whole frame, `bg` leaves it alone, and a SIGSTOP from
outside is mended the same way at `fg`. Keys the program never read do not reach the shell."""

import os
import signal
import subprocess
import tempfile
import termios
import time
import unittest
import uuid

import processes
from harness import Session
from menu_start import DATA_PATH_PROMPT, TITLE


class JobShell:
    """An interactive bash without line editing (so its prompt leaves the terminal cooked) in a
    private tmux server, the program started from it as a job."""

    def __init__(self):
        self.socket = "twk-" + uuid.uuid4().hex[:12]
        self.dir = tempfile.mkdtemp(prefix="twk-job-")
        env = "env -i PATH=/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 HOME=%s PS1='$ '" % self.dir
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "main", "-c", self.dir,
                  env + " bash --norc --noprofile --noediting -i")
        self.tmux("set-option", "-g", "status", "off")
        self.tty = self.display("#{pane_tty}")
        self.wait(lambda: "$" in self.text())
        self.cooked = self.modes()
        self.tmux("send-keys", "-t", "main", os.path.abspath(os.environ["TALLYWICK_BIN"]), "Enter")
        self.wait(lambda: TITLE in self.text())
        shell = self.shell = int(self.display("#{pane_pid}"))
        with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
            self.pid = int(f.read().split()[0])

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] + list(args),
                              check=True, capture_output=True, text=True).stdout

    def display(self, fmt):
        return self.tmux("display-message", "-p", "-t", "main", fmt).strip()

    def text(self):
        return self.tmux("capture-pane", "-p", "-t", "main")

    def modes(self):
        return subprocess.run(["stty", "-g", "-F", self.tty], check=True, capture_output=True,
                              text=True).stdout.strip()

    def alternate(self):
        return self.display("#{alternate_on}") == "1"

    def type(self, line):
        self.tmux("send-keys", "-t", "main", "-l", line)
        self.tmux("send-keys", "-t", "main", "Enter")

    def wait(self, predicate, timeout=5.0):
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise AssertionError("timed out; screen:\n" + self.text())
            time.sleep(0.05)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        if getattr(self, "shell", None):
            processes.end_session(self.shell)
        subprocess.run(["rm", "-rf", self.dir])


def ended(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


class Suspend(unittest.TestCase):
    def setUp(self):
        self.job = JobShell()
        self.addCleanup(self.job.close)
        self.raw = self.job.modes()
        self.frame = self.job.text()
        self.assertNotEqual(self.job.cooked, self.raw)

    def assert_taken_and_redrawn(self):
        job = self.job
        job.wait(lambda: job.alternate() and job.modes() == self.raw and job.text() == self.frame)
        job.tmux("send-keys", "-t", "main", "Space")  # and it goes on
        job.wait(lambda: DATA_PATH_PROMPT.rstrip() in job.text())

    def stopped(self):
        self.job.wait(lambda: "Stopped" in self.job.text())

    def test_tstp_hands_back_and_fg_takes_again(self):
        job = self.job
        os.kill(job.pid, signal.SIGTSTP)
        self.stopped()
        self.assertFalse(job.alternate())
        self.assertEqual(job.cooked, job.modes())
        job.type("fg")
        self.assert_taken_and_redrawn()

    def test_bg_leaves_the_terminal_alone(self):
        job = self.job
        os.kill(job.pid, signal.SIGTSTP)
        self.stopped()
        job.type("bg")
        job.wait(lambda: "&" in job.text())
        job.wait(lambda: processes.asleep_waiting(job.pid))  # continued, and done with it
        self.assertFalse(job.alternate())
        self.assertEqual(job.cooked, job.modes())
        job.type("fg")
        self.assert_taken_and_redrawn()

    def test_sigstop_then_fg(self):
        job = self.job
        os.kill(job.pid, signal.SIGSTOP)
        self.stopped()
        job.type("fg")
        self.assert_taken_and_redrawn()

    def test_ended_in_the_background(self):
        job = self.job
        os.kill(job.pid, signal.SIGSTOP)
        self.stopped()
        job.type("bg")
        job.wait(lambda: "&" in job.text())
        os.kill(job.pid, signal.SIGTERM)
        # It ends without setting the terminal's modes, which would stop it (SIGTTOU); the
        # screen is put back.
        job.wait(lambda: ended(job.pid))
        self.assertFalse(job.alternate())
        self.assertEqual(job.cooked, job.modes())


class UnreadKeys(unittest.TestCase):
    def test_unread_keys_are_dropped_at_the_end(self):
        with Session() as s:
            s.wait_for(TITLE)
            tty = s._display("#{pane_tty}")
            # Typed while the program cannot read them; it then ends at once, in a
            # fatal-signal handler, without reading again.
            os.kill(s.pid(), signal.SIGSTOP)
            s.send_bytes(b"echo LEAKED\n")
            s.wait_until(lambda _: s.input_queued() == len(b"echo LEAKED\n"))
            os.kill(s.pid(), signal.SIGABRT)
            os.kill(s.pid(), signal.SIGCONT)
            s.wait_exit()
            # What the shell would read next.
            fd = os.open(tty, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
            try:
                modes = termios.tcgetattr(fd)
                modes[3] &= ~termios.ICANON
                termios.tcsetattr(fd, termios.TCSANOW, modes)
                try:
                    left = os.read(fd, 100)
                except BlockingIOError:
                    left = b""
            finally:
                os.close(fd)
            self.assertEqual(b"", left)


if __name__ == "__main__":
    unittest.main()
