"""The lost-card letter on printers that are a file and a FIFO."""

import fcntl
import os
import struct
import tempfile
import termios
import time
import unittest

from menu_start import MenuSession, card_line

SENDER = ["Jo Bloggs", "12 Elm Street", "Springfield", "IL 62701", "May 1 1990"]


def at(column, text):
    return b" " * (column - 1) + text.encode("latin-1") + b"\r\n"


def expected_letter(card, loss):
    """The letter for card_line(card) and SENDER: city of 11 and state & zip of 8 characters
    put line 3 at column 55."""
    e = b"\r\n"
    return b"".join([
        e, at(62, "12 Elm Street"), at(55, "Springfield IL 62701"), at(65, "May 1 1990"),
        at(5, card), at(5, "PO Box 7"), at(5, "Springfield IL 62701"), e,
        at(5, "RE: Account # 1234"), e, at(5, "Dear Sir:"), e,
        at(10, "In regard to the above account, I am reporting that my card was"), e,
        at(5, loss + " on or about the above date."), e, e,
        at(10, "Please take any necessary action to insure that there is no"), e,
        at(5, "unauthorized use of this card, and please issue a replacement as"), e,
        at(5, "soon as possible."), e, e,
        at(10, "Please contact me if additional information is needed."), e, e, e, e,
        at(59, "Sincerely yours,"), e, e, at(66, "Jo Bloggs"), b"\f\r\n"])


def pipe_bytes(fd):
    """How many bytes wait in the pipe read by `fd`."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def start_letters(s):
    """Menu 4, the sender's lines, printer 1 and the two Enters of the printer and disk boxes."""
    s.type("4")
    for prompt, reply in zip(["Your name:", "Street or post office:", "City:",
                              "State & zip code:", "Today's date"], SENDER):
        s.wait_for(prompt)
        s.type(reply)
        s.key("Enter")
    s.wait_for("Use Printer Number [ 1 - 3 ]:")
    s.type("1")
    s.key("Enter")
    s.wait_for("Turn on printer and press ENTER")
    s.key("Enter")
    s.wait_for("Insert data disk - press enter")
    s.key("Enter")


def answer_card(s, name, loss):
    """At the card's question: a letter with `loss`, or none when loss is None."""
    s.wait_for("Name: " + name)
    s.wait_for("Print letter for this Record Y/N:")
    if loss is None:
        s.type("n")
        s.key("Enter")
        return
    s.type("y")
    s.key("Enter")
    s.wait_for("Was card lost or distroyed:")
    s.type(loss)
    s.key("Enter")


class Letter(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="twk-lpt-")
        self.lpt = os.path.join(self.tmp, "LPT1.PRN")

    def tearDown(self):
        for name in os.listdir(self.tmp):
            os.unlink(os.path.join(self.tmp, name))
        os.rmdir(self.tmp)

    def test_letter_bytes_on_a_printer_file(self):
        with MenuSession(env={"TALLYWICK_LPT1": self.lpt},
                         files={"TWK.DAT": card_line("Visa")}) as s:
            start_letters(s)
            answer_card(s, "Visa", "lost")
            lines = s.wait_for("End of file")
            self.assertEqual(lines[17][34:45], "End of file")
            s.wait_for("*** MENU ***")
        with open(self.lpt, "rb") as f:
            self.assertEqual(f.read(), expected_letter("Visa", "lost"))

    def test_three_letters_are_three_jobs(self):
        data = b"".join(card_line(n) for n in ["Visa", "Amex", "Diners", "Gold"])
        with MenuSession(env={"TALLYWICK_LPT1": self.lpt}, files={"TWK.DAT": data}) as s:
            start_letters(s)
            answer_card(s, "Visa", "lost")
            answer_card(s, "Amex", None)
            answer_card(s, "Diners", "destroyed")
            answer_card(s, "Gold", "stolen")
            s.wait_for("*** MENU ***", timeout=10)
        with open(self.lpt, "rb") as f:
            out = f.read()
        self.assertEqual(out, expected_letter("Visa", "lost") +
                         expected_letter("Diners", "destroyed") +
                         expected_letter("Gold", "stolen"))
        self.assertEqual(out.count(b"\f"), 3)

    def test_printer_going_off_mid_letter_reprints_the_failed_line(self):
        fifo = os.path.join(self.tmp, "lpt1.fifo")
        os.mkfifo(fifo)
        full = expected_letter("Visa", "lost")
        fail_at = full.index(b"Dear Sir:") + 3
        line_start = full.rindex(b"\r\n", 0, fail_at) + 2
        # A one-page pipe that holds all but fail_at bytes already: the printer takes the
        # letter up to the middle of "Dear Sir:" and then stalls.
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        filler = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        size = fcntl.fcntl(filler, fcntl.F_SETPIPE_SZ, 4096)
        os.write(filler, b"x" * (size - fail_at))
        os.close(filler)
        with MenuSession(env={"TALLYWICK_LPT1": fifo},
                         files={"TWK.DAT": card_line("Visa")}) as s:
            start_letters(s)
            answer_card(s, "Visa", "lost")
            # Once the pipe is full the printer stands in the middle of "Dear Sir:".
            deadline = time.monotonic() + 15
            while pipe_bytes(reader) < size and time.monotonic() < deadline:
                time.sleep(0.02)
            self.assertEqual(pipe_bytes(reader), size)
            os.close(reader)  # the printer goes off
            lines = s.wait_for("DEVICE NOT READY. FIX AND PRESS ENTER.", timeout=15)
            self.assertTrue(lines[14].startswith("DEVICE NOT READY. FIX AND PRESS ENTER."))
            reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # back on
            s.key("Enter")
            got = b""
            deadline = time.monotonic() + 15
            while not got.endswith(b"\f\r\n") and time.monotonic() < deadline:
                try:
                    got += os.read(reader, 4096)
                except BlockingIOError:
                    pass
                time.sleep(0.02)
            os.close(reader)
            s.wait_for("*** MENU ***", timeout=10)
        # The failed line again from its start, laid out as the first time: its Tab counts
        # from the column where the failed attempt began.
        self.assertEqual(got, full[line_start:])


if __name__ == "__main__":
    unittest.main()
