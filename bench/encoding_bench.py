"""Encoding and decoding a 1 MiB data file through a real terminal (a pty at 80x25): seconds,
MB/s and the bytes the program wrote to the terminal per MiB while the notice is redrawn for
every byte. Prints figures; passes or fails nothing."""

import fcntl
import os
import pty
import select
import shutil
import struct
import sys
import tempfile
import termios
import time

BINARY = os.path.abspath(os.environ.get("TALLYWICK_BIN", "build/tallywick"))
SIZE = int(os.environ.get("TWK_BENCH_BYTES", 1 << 20))


class Terminal:
    def __init__(self, cwd, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execve(BINARY, [BINARY], env)
            finally:
                os._exit(127)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.seen = b""
        self.total = 0

    def pump(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        self.total += len(data)
        self.seen = (self.seen + data)[-8192:]

    def wait_for(self, text, timeout=60.0):
        deadline = time.monotonic() + timeout
        while text.encode() not in self.seen:
            if time.monotonic() > deadline:
                raise TimeoutError("waited for %r" % text)
            self.pump(0.05)
        self.seen = b""

    def wait_quiet(self, quiet=0.5, timeout=30.0):
        """Until the program has written nothing for `quiet` seconds (the title's reveal)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            before = self.total
            self.pump(quiet)
            if self.total == before:
                return
        raise TimeoutError("the program kept writing")

    def send(self, keys):
        self.seen = b""
        os.write(self.fd, keys.encode("latin-1"))

    def close(self):
        try:
            os.kill(self.pid, 15)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def timed_conversion(term, choice):
    for keys in (choice + "\r", "77\r"):
        term.wait_quiet()
        term.send(keys)
    term.wait_quiet()
    before = term.total
    start = time.monotonic()
    term.send("\r")
    term.wait_for("Y/N:", timeout=600)
    seconds = time.monotonic() - start
    term.send("n")
    return seconds, term.total - before


def main():
    if not os.path.exists(BINARY):
        print("no binary at %s" % BINARY)
        return
    work = tempfile.mkdtemp(prefix="twk-bench-")
    try:
        line = b'"Card","4111 1111 1111 1111","1/99","PO Box 7","Springfield IL 62701","555-0100",1500,25\r\n'
        data = (line * (SIZE // len(line) + 1))[:SIZE]
        with open(os.path.join(work, "TWK.DAT"), "wb") as f:
            f.write(data)
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8",
                   TALLYWICK_DRIVE_A=work)
        term = Terminal(work, env)
        try:
            # The screens before the conversion are taken when the output has settled.
            for keys in (" ", "A:\r", "6"):
                term.wait_quiet()
                term.send(keys)
            for name, choice in (("encode", "1"), ("decode", "2")):
                seconds, written = timed_conversion(term, choice)
                print("%s %d bytes: %.3f s, %.2f MB/s, %d bytes to the terminal per MiB"
                      % (name, SIZE, seconds, SIZE / 1e6 / seconds, written * (1 << 20) // SIZE))
        finally:
            term.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
