"""Encoding and decoding a 1 MiB data file through a real terminal (a pty at 80x25): seconds,
MB/s and the bytes the program wrote to the terminal per MiB while the notice is redrawn for
every byte. Prints figures; passes or fails nothing."""

import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
from pty_program import PtyProgram  # noqa: E402

BINARY = os.environ.get("TALLYWICK_BIN", "build/tallywick")
SIZE = int(os.environ.get("TWK_BENCH_BYTES", 1 << 20))
LINE = (b'"Card","4111 1111 1111 1111","1/99","PO Box 7","Springfield IL 62701",'
        b'"555-0100",1500,25\r\n')


class CountedProgram(PtyProgram):
    """The program on a pty, counting the bytes it writes to the terminal."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.written = 0
        feed = self.screen.feed

        def counted(data):
            self.written += len(data)
            feed(data)

        self.screen.feed = counted

    def until(self, text, timeout):
        deadline = time.monotonic() + timeout
        while text not in self.screen.text():
            if time.monotonic() > deadline:
                raise TimeoutError("%r not on screen:\n%s" % (text, self.screen.text()))
            self.pump(0.01)


def timed_conversion(program, choice, question):
    program.wait_for("Enter selection:")
    program.send(choice + "\r")
    program.wait_for("Enter seed number")
    program.send("77\r")
    program.wait_for("Insert data disk - press enter")
    before = program.written
    start = time.monotonic()
    program.send("\r")
    program.until(question, timeout=600)
    seconds = time.monotonic() - start
    program.send("n")
    return seconds, program.written - before


def main():
    if not os.path.exists(BINARY):
        print("no binary at %s" % BINARY)
        return 0
    work = tempfile.mkdtemp(prefix="twk-bench-")
    program = None
    try:
        with open(os.path.join(work, "TWK.DAT"), "wb") as f:
            f.write((LINE * (SIZE // len(LINE) + 1))[:SIZE])
        program = CountedProgram(BINARY, work, env={"TALLYWICK_DRIVE_A": work})
        program.start_at_menu("A:")
        program.send("6")
        for name, choice, question in (("encode", "1", "File has been ENCODED"),
                                       ("decode", "2", "File has been DECODED")):
            seconds, written = timed_conversion(program, choice, question)
            print("figure: %s %d bytes: %.3f s, %.2f MB/s, %d bytes to the terminal per MiB"
                  % (name, SIZE, seconds, SIZE / 1e6 / seconds, written * (1 << 20) // SIZE))
    finally:
        if program:
            program.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
