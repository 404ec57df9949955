"""The full-screen program started without a usable console: a closed standard input or
output, or keys on a terminal that is not the program's controlling one. It says what is
missing and exits 1 instead of drawing a screen that never sees a key."""

import fcntl
import os
import signal
import subprocess
import tempfile
import termios
import unittest


class StandardDescriptors(unittest.TestCase):
    def run_program(self, stdin, stdout, close=(), controlling=False):
        """Runs the program in a session of its own (no controlling terminal, or its stdin as
        that when `controlling`) with descriptors `close` closed; returns its exit status and
        what it wrote to stderr."""
        errors = tempfile.TemporaryFile()
        self.addCleanup(errors.close)

        def prepare():
            if controlling:
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            for fd in close:
                os.close(fd)

        with tempfile.TemporaryDirectory() as cwd:
            program = subprocess.Popen([os.environ["TALLYWICK_BIN"]], stdin=stdin, stdout=stdout,
                                       stderr=errors, cwd=cwd, start_new_session=True,
                                       preexec_fn=prepare)
            try:
                status = program.wait(timeout=10)
            finally:
                if program.poll() is None:
                    os.killpg(program.pid, signal.SIGKILL)
                    program.wait()
        errors.seek(0)
        return status, errors.read().decode()

    def test_a_console_without_keys_or_screen_is_refused(self):
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        cases = [
            ("input closed", slave, slave, (0,), "standard input is closed"),
            ("output closed", slave, slave, (1,), "standard output is closed"),
            ("input on a terminal that is not the controlling one", slave, slave, (),
             "standard input is a terminal (%s) that is not the program's controlling terminal"
             % os.ttyname(slave)),
        ]
        for what, stdin, stdout, close, reason in cases:
            with self.subTest(what):
                status, errors = self.run_program(stdin, stdout, close)
                self.assertEqual(1, status)
                self.assertTrue(errors.startswith("tallywick: " + reason), errors)
                self.assertEqual(1, errors.count("\n"), errors)


    def test_keys_from_the_terminal_and_the_screen_into_a_file_is_refused(self):
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        with tempfile.TemporaryFile() as out:
            status, errors = self.run_program(slave, out, controlling=True)
            out.seek(0)
            self.assertEqual(b"", out.read())
        self.assertEqual(1, status)
        self.assertTrue(errors.startswith("tallywick: standard output is not a terminal"), errors)
        self.assertEqual(1, errors.count("\n"), errors)


if __name__ == "__main__":
    unittest.main()
