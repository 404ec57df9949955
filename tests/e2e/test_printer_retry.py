"""A printer that fails in the middle of a line: after the prompt, the retried line is laid out
exactly as the first time and nothing reaches the paper twice. A FIFO whose reader goes away
gets the line again from its start; a stalled FIFO and a file on a disk that was full get only
the rest; a file replaced meanwhile gets the whole line."""

import fcntl
import os
import subprocess
import tempfile
import termios
import threading
import time
import unittest

import processes
from test_add_list import ProgramTest, record
from test_add_list_errors import can_mount

F_SETPIPE_SZ = 1031
CARDS = [record("Card %d" % n, "4000 %04d" % n, "%d/99" % (n % 12 + 1), "", "", "", 1500000, 0)
         for n in range(1, 51)]


def waiting(fd):
    """The bytes in the pipe behind `fd`."""
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"), "little")


class PrinterListTest(ProgramTest):
    """The list of CARDS on printer 1."""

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

    def clean_list(self):
        """The bytes of the list printed without a failure."""
        s = self.list_on("{dir}/clean.prn")
        self.finish(s)
        with open(os.path.join(self.dir, "clean.prn"), "rb") as f:
            clean = f.read()
        s.kill()
        return clean

    def stall_at_4096(self):
        """The list printed on a FIFO whose reader takes nothing and has room for 4096 bytes:
        returns the reader once the job waits there."""
        self.launch({"TALLYWICK_LPT1": "{dir}/lp"})
        fifo = os.path.join(self.dir, "lp")
        os.mkfifo(fifo)
        stalled = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        fcntl.fcntl(stalled, F_SETPIPE_SZ, 4096)
        self.write_cards(CARDS)
        self.start_printer_list(1)
        self.s.key("Enter")
        deadline = time.monotonic() + 5
        while waiting(stalled) < 4096 and time.monotonic() < deadline:
            time.sleep(0.02)
        return stalled


class FifoPrinterRetry(PrinterListTest):
    def test_retried_line_keeps_its_layout(self):
        clean = self.clean_list()

        stalled = self.stall_at_4096()
        s = self.s
        fifo = os.path.join(self.dir, "lp")
        failed_at = 4096
        line_start = clean.rfind(b"\r\n", 0, failed_at) + 2
        self.assertGreater(failed_at - line_start, 28, "the failure must come after a Tab")
        os.close(stalled)  # the printer goes off: EPIPE on the byte that waits
        s.wait_for("DEVICE NOT READY")
        paper = os.path.join(self.dir, "paper")
        with open(paper, "wb") as out, processes.fifo_reader(fifo, out):
            s.key("Enter")
            self.finish(s)
        with open(paper, "rb") as f:
            self.assertEqual(clean[line_start:], f.read())


    def test_stalled_printer_gets_each_byte_once(self):
        clean = self.clean_list()
        stalled = self.stall_at_4096()
        try:
            self.s.wait_for("DEVICE NOT READY")  # the stall limit has passed
            os.set_blocking(stalled, True)
            received = bytearray()

            def read_all():
                while chunk := os.read(stalled, 65536):
                    received.extend(chunk)

            reader = threading.Thread(target=read_all, daemon=True)  # no hang at exit
            reader.start()
            self.s.key("Enter")
            self.finish(self.s)
            reader.join(timeout=10)
            self.assertFalse(reader.is_alive())
        finally:
            os.close(stalled)
        self.assertEqual(clean, bytes(received))


@unittest.skipUnless(can_mount(), "needs root and tmpfs mounts")
class FullDiskPrinterRetry(PrinterListTest):
    """The printer is a file on a tmpfs with one page left: it fails after 4096 bytes."""

    def setUp(self):
        self.mount = tempfile.mkdtemp(prefix="twk-lp-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs",
                        self.mount], check=True)
        self.addCleanup(os.rmdir, self.mount)
        self.addCleanup(subprocess.run, ["umount", "-l", self.mount])

    def fill_but_one_page(self):
        filler = os.path.join(self.mount, "filler")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, b"\0" * 4096) == 4096:
                pass
        except OSError:
            pass
        finally:
            os.close(fd)
        os.truncate(filler, os.path.getsize(filler) // 4096 * 4096 - 4096)
        return filler

    def test_retried_line_reaches_the_file_once(self):
        clean = self.clean_list()
        line_start = clean.rfind(b"\r\n", 0, 4096) + 2
        self.assertGreater(4096 - line_start, 28, "the failure must come after a Tab")
        printer = os.path.join(self.mount, "lp.prn")
        replaced = os.path.join(self.mount, "old.prn")
        cases = [
            # What the printer file holds, then the file it was renamed to, if any.
            ("the same file", None, clean, None),
            ("replaced", lambda: os.rename(printer, replaced), clean[line_start:],
             clean[:4096]),
        ]
        for what, meanwhile, expected, old in cases:
            with self.subTest(what):
                for name in os.listdir(self.mount):
                    os.remove(os.path.join(self.mount, name))
                filler = self.fill_but_one_page()
                s = self.launch({"TALLYWICK_LPT1": printer})
                self.write_cards(CARDS)
                self.start_printer_list(1)
                s.key("Enter")
                s.wait_for("DEVICE NOT READY")
                self.assertEqual(clean[:4096], open(printer, "rb").read())
                os.remove(filler)
                if meanwhile:
                    meanwhile()
                s.key("Enter")
                self.finish(s)
                s.kill()
                self.assertEqual(expected, open(printer, "rb").read())
                if old is not None:
                    self.assertEqual(old, open(replaced, "rb").read())


if __name__ == "__main__":
    unittest.main()
