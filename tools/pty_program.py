"""The real program on a pseudo-terminal, its output replayed into a terminal model: for tools
and benchmarks that need to see the screen a user sees."""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from vtscreen import VtScreen  # noqa: E402


class PtyProgram:
    """The program running on a pseudo-terminal, its output replayed into a VtScreen."""

    def __init__(self, binary, cwd, env=None, cols=80, rows=25):
        self.screen = VtScreen(cols, rows)
        environment = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor",
                           LANG="C.UTF-8", LC_ALL="C.UTF-8")
        environment.update(env or {})
        binary = os.path.abspath(binary)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
                os.chdir(cwd)
                os.execve(binary, [binary], environment)
            finally:
                os._exit(127)

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                return
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            self.screen.feed(data)

    def wait_for(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while text not in self.screen.text():
            if time.monotonic() > deadline:
                raise TimeoutError("%r not on screen:\n%s" % (text, self.screen.text()))
            self.pump(0.05)
        self.pump(0.2)  # let the frame settle

    def timed(self, keys, text, timeout=600.0):
        """Sends `keys` and reads the output as it comes until `text` is on the screen. Returns
        the seconds from the send to the arrival of the output that put it there (no settling
        time added) and the bytes the program wrote meanwhile."""
        start = time.monotonic()
        self.send(keys)
        received = 0
        while True:
            left = start + timeout - time.monotonic()
            if left <= 0:
                raise TimeoutError("%r not on screen:\n%s" % (text, self.screen.text()))
            ready, _, _ = select.select([self.fd], [], [], min(left, 0.5))
            if not ready:
                continue
            data = os.read(self.fd, 65536)
            arrived = time.monotonic()
            if not data:
                raise EOFError("the program ended before %r was on screen" % text)
            received += len(data)
            self.screen.feed(data)
            if text in self.screen.text():
                return arrived - start, received

    def start_at_menu(self, data_path):
        """From the title to the main menu, with `data_path` typed at its prompt."""
        self.wait_for("Press SpaceBar to continue")
        self.send(" ")
        self.wait_for("Enter Drive & Path for Data File:")
        self.send(data_path + "\r")
        self.wait_for("*** MENU ***")

    def list_on_screen(self):
        """Menu choice 1 on the screen, up to the first page's pause box."""
        self.send("1")
        self.wait_for("[S]creen or [P]rinter")
        self.send("S")
        self.wait_for("Insert data disk")
        self.send("\r")
        self.wait_for("ESCAPE key to exit")

    def send(self, data):
        os.write(self.fd, data.encode("latin-1") if isinstance(data, str) else data)

    def peak_kib(self):
        """The program's peak resident memory so far, in KiB."""
        with open("/proc/%d/status" % self.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def wait_exit(self, timeout=10.0):
        """Waits for the program to end, reading its output meanwhile; returns its exit code."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.pump(0.05)
                self.pid = 0
                return os.waitstatus_to_exitcode(status)
            self.pump(0.05)
        raise TimeoutError("the program did not end")

    def close(self):
        if self.pid:
            try:
                os.kill(self.pid, signal.SIGTERM)
                os.waitpid(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        os.close(self.fd)
