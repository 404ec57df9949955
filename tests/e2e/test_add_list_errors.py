"""Device errors met for real by Add cards and the card list: a missing data file, a
write-protected and a full disk (tmpfs mounts, root only) and a printer that is not there."""

import array
import fcntl
import os
import shutil
import subprocess
import tempfile
import termios
import time
import unittest

import processes
from test_add_list import MENU, ProgramTest, list_row, record


def can_mount():
    if os.geteuid() != 0 or not shutil.which("mount"):
        return False
    probe = tempfile.mkdtemp(prefix="twk-probe-")
    try:
        ok = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", probe],
                            capture_output=True).returncode == 0
        if ok:
            subprocess.run(["umount", probe], check=True)
        return ok
    finally:
        os.rmdir(probe)


class MissingDataFileTest(ProgramTest):
    def test_file_not_found_until_the_file_is_there(self):
        s = self.launch()
        s.type("1")
        s.wait_for("Send output to [S]creen or [P]rinter")
        s.type("s")
        s.wait_for("Insert data disk - press enter")
        s.key("Enter")
        lines = s.wait_for("FILE NOT FOUND. NEW FILE NAME?")
        self.assertEqual("FILE NOT FOUND. NEW FILE NAME?", lines[17])
        s.key("Enter")
        s.wait_until(lambda l: l[18] == "FILE NOT FOUND. NEW FILE NAME?")
        self.write_cards([record("Found", "1", "1/84", "", "", "", 10, 0)])
        s.key("Enter")
        lines = s.wait_for("End of file.")
        self.assertTrue(lines[5].startswith("Found"))


@unittest.skipUnless(can_mount(), "needs root and tmpfs mounts")
class DiskTest(ProgramTest):
    """Drive A: is a small tmpfs of its own."""

    def setUp(self):
        self.mount = tempfile.mkdtemp(prefix="twk-disk-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs",
                        self.mount], check=True)
        self.addCleanup(os.rmdir, self.mount)
        self.addCleanup(subprocess.run, ["umount", "-l", self.mount])

    def remount(self, mode):
        subprocess.run(["mount", "-o", "remount," + mode, self.mount], check=True)

    def start_add(self):
        s = self.launch({"TALLYWICK_DRIVE_A": self.mount})
        self.data = os.path.join(self.mount, "TWK.DAT")
        s.type("3")
        cards = []
        for n in range(1, 4):
            fields = ["Card %d" % n, "%d" % n, "%d/84" % n, "Box %d" % n, "Town", "555",
                      "%d00" % n, ""]
            self.type_card(fields)
            s.wait_for("Entry # : %d" % (n + 1))
            cards.append(record(*fields[:6], "%d00" % n, 0))
        self.answer("Name of credit card: ", "END")
        s.wait_for("Insert data disk - press enter")
        return s, "".join(cards).encode()

    def read_data(self):
        with open(self.data, "rb") as f:
            return f.read()

    def test_write_protected_disk(self):
        s, expected = self.start_add()
        self.remount("ro")
        s.key("Enter")
        s.wait_for("DISK WRITE PROTECTED. CHANGE AND PRESS ENTER.")
        s.key("Enter")
        lines = s.wait_until(lambda l: sum("DISK WRITE PROTECTED" in x for x in l) == 2)
        self.assertNotIn(MENU, "\n".join(lines))
        self.remount("rw")
        s.key("Enter")
        s.wait_for(MENU)
        self.assertEqual(expected, self.read_data())

    def test_full_disk_saves_every_card_once(self):
        filler = os.path.join(self.mount, "FILLER")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(fd)
        s, expected = self.start_add()
        s.key("Enter")
        s.wait_for("DISK FULL. REPLACE AND PRESS ENTER.")
        # Nothing of the save stands in the file while the prompt is up.
        self.assertEqual(b"", self.read_data() if os.path.exists(self.data) else b"")
        os.unlink(filler)
        s.key("Enter")
        s.wait_for(MENU)
        self.assertEqual(expected, self.read_data())


class PrinterNotReadyTest(ProgramTest):
    def test_fifo_without_a_reader_then_with_one(self):
        s = self.launch({"TALLYWICK_LPT1": "{dir}/lpt1"})
        fifo = os.path.join(self.dir, "lpt1")
        os.mkfifo(fifo)
        self.write_cards([record("Gold", "1234", "1/84", "", "", "", 1500, 0)])
        self.start_printer_list(1)
        s.key("Enter")
        s.wait_for("DEVICE NOT READY. FIX AND PRESS ENTER.")
        out_path = os.path.join(self.dir, "paper")
        with open(out_path, "wb") as out, processes.fifo_reader(fifo, out):
            s.key("Enter")
            s.wait_for("Press ENTER to continue.")
            s.key("Enter")
            s.wait_for(MENU)
        with open(out_path, "rb") as f:
            paper = f.read().decode("latin-1")
        self.assertTrue(paper.startswith(" " * 29 + "Credit cards on file\r\n"), repr(paper[:80]))
        self.assertEqual(1, paper.count("Credit cards on file"))
        self.assertTrue(paper.endswith("End of file.\r\n\f\r\n"))


class PrintCommandFailsTest(ProgramTest):
    """A print command that exits non-zero is a printer fault: the not-ready prompt, the whole
    job again after Enter, and the command's reason printed on the normal screen at the end."""

    def test_fault_prompt_then_the_job_again_and_the_reason_at_the_end(self):
        s = self.launch({"TALLYWICK_LPT1":
                         "|cat >> {dir}/paper; [ -e {dir}/fixed ] && exit 0; "
                         "echo 'lp: The printer or class does not exist.' >&2; exit 1"})
        self.write_cards([record("Gold", "1234", "1/84", "", "", "", 1500, 0)])
        self.start_printer_list(1)
        s.key("Enter")
        s.wait_for("DEVICE NOT READY. FIX AND PRESS ENTER.")
        self.assertNotIn("BAD DISK", "\n".join(s.screen()))
        with open(os.path.join(self.dir, "fixed"), "w"):
            pass
        s.key("Enter")
        s.wait_for("Press ENTER to continue.")
        s.key("Enter")
        s.wait_for(MENU)
        s.type("7")
        self.assertEqual(s.wait_exit(), 0)
        with open(os.path.join(self.dir, "paper"), "rb") as f:
            paper = f.read().decode("latin-1")
        job = paper[:len(paper) // 2]
        self.assertEqual(paper, job * 2)  # the failed job, then all of it again
        self.assertTrue(job.endswith("End of file.\r\n\f\r\n"), repr(job[-40:]))
        normal_screen = s.text().replace("\n", "")  # the long line wraps at column 80
        self.assertRegex(normal_screen, r"tallywick: printer 1 \(cat >> .*\): "
                                   r"lp: The printer or class does not exist\.")


class PrinterGoesOffTest(ProgramTest):
    """The reader of a FIFO printer goes away while the list is being printed."""

    def test_failed_line_is_printed_again_after_enter(self):
        s = self.launch({"TALLYWICK_LPT1": "{dir}/lpt1"})
        fifo = os.path.join(self.dir, "lpt1")
        os.mkfifo(fifo)
        # Two printed lines per card, so the listing is larger than the smallest pipe buffer.
        names = ["Card %02d " % n + "x" * 70 for n in range(1, 51)]
        self.write_cards([record(name, "A", "1/84", "", "", "", 100, 0) for name in names])
        self.start_printer_list(1)
        # The first printer: a pipe of one page that reads a little, then goes away while the
        # program is still printing.
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, 4096)
        s.key("Enter")
        first = b""
        deadline = time.monotonic() + 5
        while len(first) < 1000 and time.monotonic() < deadline:
            try:
                first += os.read(reader, 1000 - len(first))
            except BlockingIOError:
                time.sleep(0.01)
        # The pipe fills up behind the reader: its one page holds what was not yet read.
        queued = array.array("i", [0])
        while queued[0] < 4096 - len(first) and time.monotonic() < deadline + 5:
            fcntl.ioctl(reader, termios.FIONREAD, queued)
            time.sleep(0.01)
        self.assertGreaterEqual(queued[0], 4096 - len(first))
        os.close(reader)
        s.wait_for("DEVICE NOT READY. FIX AND PRESS ENTER.")
        self.assertNotIn("Press ENTER to continue.", s.text())
        # The second printer takes the rest.
        paper = os.path.join(self.dir, "paper")
        with open(paper, "wb") as out, processes.fifo_reader(fifo, out):
            s.key("Enter")
            s.wait_for("Press ENTER to continue.", timeout=10)
            s.key("Enter")
            s.wait_for(MENU)
        with open(paper, "rb") as f:
            rest = f.read().decode("latin-1")
        self.assertTrue(first.decode("latin-1").startswith(" " * 29 + "Credit cards on file"))
        self.assertTrue(rest.endswith("\r\n" + " " * 33 + "End of file.\r\n\f\r\n"))
        # The rest starts again at the start of a card's line, and every card after it follows.
        lines = [line for line in rest.split("\r\n") if line.strip()]
        first_card = names.index(lines[0])
        self.assertGreater(first_card, 0)
        for k, name in enumerate(names[first_card:]):
            self.assertEqual(name, lines[2 * k])
            self.assertEqual(list_row("", "A", "1/84", "$  100.00"), lines[2 * k + 1])


if __name__ == "__main__":
    unittest.main()
