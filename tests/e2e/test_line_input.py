"""A keyboard line typed and edited at the data-path prompt, then read by the program: the
edited path must be the one whose data file the card list shows."""

import os
import shutil
import tempfile
import time
import unittest

from harness import Session, assert_restored
from menu_start import DATA_PATH_PROMPT as PROMPT, past_title

MENU = "Enter selection number:"


class DataPathLineTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="twk-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.mkdir(os.path.join(self.dir, "cards"))
        with open(os.path.join(self.dir, "cards", "TWK.DAT"), "wb") as f:
            f.write(b'"Harbour Gold","4000 1234","9/99","PO Box 1","Portland OR","555",'
                    b'1500,25\r\n')
        self.s = Session(env={"TALLYWICK_DRIVE_A": self.dir, "TALLYWICK_LPT1": None},
                         cwd=self.dir)
        self.addCleanup(self.s.kill)
        past_title(self.s)

    def list_shows_the_card(self):
        """The card list on the screen, read from the data path just typed."""
        s = self.s
        s.type("1")
        s.wait_for("Send output to [S]creen or [P]rinter")
        s.type("s")
        s.wait_for("Insert data disk - press enter")
        s.key("Enter")
        s.wait_for("Harbour Gold")

    def row_of(self, text):
        return next(line for line in self.s.screen() if text in line)

    def test_reply_edited_with_home_del_ctrl_left_and_ins_is_what_is_read(self):
        s = self.s
        self.assertTrue(s.cursor_visible())
        s.type("A:zcrds/")
        s.key("Home", "Right", "Right", "DC")  # "A:crds/"
        s.wait_for(PROMPT + "A:crds/")
        s.key("End", "C-Left", "Right", "IC")  # insert after the "c" of the last word
        s.type("a")
        s.wait_for(PROMPT + "A:cards/")
        row = self.row_of(PROMPT)
        self.assertEqual(row[row.index(PROMPT) + len(PROMPT):].rstrip(" \u2551"), "A:cards/")
        s.key("Enter")
        s.wait_for(MENU)
        self.assertFalse(s.cursor_visible())
        self.list_shows_the_card()

    def test_esc_erases_and_backspace_edits_across_a_wrapped_reply(self):
        s = self.s
        lines = s.screen()
        start = next(i for i, line in enumerate(lines) if PROMPT.rstrip() in line)
        room = 80 - (lines[start].index(PROMPT) + len(PROMPT))
        s.type("x" * 60)
        # The reply runs over the box's frame to column 80 and wraps to the next row.
        lines = s.wait_until(lambda screen: screen[start].endswith(PROMPT + "x" * room))
        self.assertTrue(lines[start + 1].startswith("x" * (60 - room)))
        self.assertNotEqual(lines[start + 1][60 - room], "x")
        s.key("Escape")
        s.wait_until(lambda screen: screen[start].endswith(PROMPT.rstrip())
                     and not screen[start + 1].startswith("x"))
        s.type("A:cardsq")
        s.key("BSpace")
        s.type("/")
        s.wait_for(PROMPT + "A:cards/")
        s.key("Enter")
        s.wait_for(MENU)
        self.list_shows_the_card()

    def test_ctrl_c_shows_break_after_the_reply_and_ends_the_program(self):
        s = self.s
        s.type("A:half")
        s.key("Home")
        s.wait_idle()  # the Home is dealt with before the Ctrl-C's signal overtakes it
        s.key("C-c")
        s.wait_for("A:half*Break*")
        s.wait_for("Hit any key to return to system")
        time.sleep(1.5)  # keys typed during the closing pause are dropped
        s.key("Space")
        self.assertEqual(s.wait_exit(), 130)
        assert_restored(self, s)
        self.assertIn("*Break*", s.text())  # printed again on the normal screen


if __name__ == "__main__":
    unittest.main()
