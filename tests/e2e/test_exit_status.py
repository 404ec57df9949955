"""How the program ends, as its parent sees it: the keys come from a pipe and the frames go to a
file, and the process is waited for directly, so an end by a signal is told from an exit status."""

import os
import resource
import signal
import subprocess
import tempfile
import time
import unittest


def allow_core_files():
    # So that an end by SIGQUIT would leave a core file if the program let it.
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


class ExitStatus(unittest.TestCase):
    def start(self, cwd):
        env = dict(os.environ)
        for name in ("TALLYWICK_LPT1", "TALLYWICK_LPT2", "TALLYWICK_LPT3"):
            env.pop(name, None)
        out = tempfile.TemporaryFile()
        self.addCleanup(out.close)
        program = subprocess.Popen([os.environ["TALLYWICK_BIN"]], stdin=subprocess.PIPE,
                                   stdout=out, cwd=cwd, env=env, preexec_fn=allow_core_files)
        self.addCleanup(lambda: program.poll() is None and program.kill())
        self.addCleanup(program.stdin.close)
        return program, out

    def wait_for_output(self, out, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            out.seek(0)
            if text in out.read():
                return
            time.sleep(0.02)
        self.fail("no %r in the output" % text)

    def test_each_way_out_has_its_status(self):
        cases = [
            ("menu choice 7", b" C:\r7", False, 0),
            ("the report", b" NOWHERE/\r2Visa\r", False, 1),
            ("the end of the keys", b" C:\r", True, 129),
            ("Ctrl+C at a line", b" C:\x03", False, 130),
        ]
        for name, keys, close, status in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as cwd:
                program, _ = self.start(cwd)
                program.stdin.write(keys)
                program.stdin.flush()
                if close:
                    program.stdin.close()
                _, raw = os.waitpid(program.pid, 0)
                program.returncode = 0  # reaped here; keeps Popen from waiting again
                self.assertTrue(os.WIFEXITED(raw), raw)
                self.assertEqual(os.WEXITSTATUS(raw), status)

    def test_an_ending_signal_ends_the_program_by_itself_without_a_core_file(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(sig.name), tempfile.TemporaryDirectory() as cwd:
                program, out = self.start(cwd)
                program.stdin.write(b" ")
                program.stdin.flush()
                self.wait_for_output(out, b"Enter Drive")
                program.send_signal(sig)
                _, raw = os.waitpid(program.pid, 0)
                program.returncode = 0
                self.assertTrue(os.WIFSIGNALED(raw), raw)
                self.assertEqual(os.WTERMSIG(raw), sig)
                self.assertFalse(os.WCOREDUMP(raw))
                self.assertEqual(os.listdir(cwd), [])


if __name__ == "__main__":
    unittest.main()
