"""A FIFO printer whose reader goes away in the middle of a line: after the prompt, the
retried line is laid out exactly as the first time (what reached the printer stays)."""

import fcntl
import os
import termios
import threading
import time
import unittest

from test_add_list import ProgramTest, record

F_SETPIPE_SZ = 1031
CARDS = [record("Card %d" % n, "4000 %04d" % n, "%d/99" % (n % 12 + 1), "", "", "", 1500000, 0)
         for n in range(1, 51)]


def waiting(fd):
    """The bytes in the pipe behind `fd`."""
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"), "little")


class PrinterRetry(ProgramTest):
    def list_on(self, target):
        s = self.launch({"TALLYWICK_LPT1": target})
        self.write_cards(CARDS)
        self.start_printer_list(1)
        s.key("Enter")
        return s

    def finish(self, s):
        s.wait_for("Press ENTER to continue.", timeout=15)
        s.key("Enter")
        s.wait_for("Enter selection number:")

    def test_retried_line_keeps_its_layout(self):
        s = self.list_on("{dir}/clean.prn")
        self.finish(s)
        with open(os.path.join(self.dir, "clean.prn"), "rb") as f:
            clean = f.read()
        s.kill()

        s = self.launch({"TALLYWICK_LPT1": "{dir}/lp"})
        fifo = os.path.join(self.dir, "lp")
        os.mkfifo(fifo)
        # A reader that takes nothing, with room for 4096 bytes: the job stalls there.
        stalled = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        fcntl.fcntl(stalled, F_SETPIPE_SZ, 4096)
        self.write_cards(CARDS)
        self.start_printer_list(1)
        s.key("Enter")
        deadline = time.monotonic() + 5
        while waiting(stalled) < 4096 and time.monotonic() < deadline:
            time.sleep(0.02)
        failed_at = 4096
        line_start = clean.rfind(b"\r\n", 0, failed_at) + 2
        self.assertGreater(failed_at - line_start, 28, "the failure must come after a Tab")
        os.close(stalled)  # the printer goes off: EPIPE on the byte that waits
        s.wait_for("DEVICE NOT READY")
        received = bytearray()

        def read_all():
            with open(fifo, "rb") as f:
                received.extend(f.read())

        reader = threading.Thread(target=read_all)
        reader.start()
        s.key("Enter")
        self.finish(s)
        reader.join(timeout=10)
        self.assertEqual(clean[line_start:], bytes(received))


if __name__ == "__main__":
    unittest.main()
