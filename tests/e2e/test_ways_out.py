"""Every way the program can end, after a card was saved: the exit status tells which, the
terminal is handed back as it was found and the data file holds what was written, nothing more
and nothing less."""

import random
import shutil
import signal
import tempfile
import unittest
from pathlib import Path

from card_model import Card, file_bytes
from harness import assert_restored
from program_driver import ProgramDriver

SAVED = Card("Gold Card", "4000-000001", "1/88", "P.O. Box 1200", "Wilmington DE 19850",
             "800-555-0101", 5000, 45)
# A second card whose credit line is too large for a single: reading it ends the program with
# the report for "Overflow".
DAMAGED = b'"Huge","1","1/90","x","y","z",1E40,0\r\n'


class WaysOut(unittest.TestCase):
    def run_to_the_end(self, end, status):
        root = Path(tempfile.mkdtemp(prefix="twk-ways-"))
        self.addCleanup(shutil.rmtree, root, True)
        user = ProgramDriver(root, [], rng=random.Random(3))
        self.addCleanup(user.close)
        user.data_path().write_bytes(DAMAGED)
        user.startup()
        user.choose("3", "Type END to exit")
        user.wait_entry(1)
        user.type_card(SAVED)
        user.wait_for("Is data correct (Y/N)")
        user.type("Y")
        user.wait_entry(2)
        user.reply("END", edit=False)
        user.wait_for("Insert data disk - press enter")
        user.key("Enter")
        user.wait_for("*** MENU ***")
        self.assertEqual(user.data_path().read_bytes(), DAMAGED + file_bytes([SAVED]))
        end(user)
        self.assertEqual(user.wait_exit(), status)
        assert_restored(self, user.program)
        self.assertEqual(user.data_path().read_bytes(), DAMAGED + file_bytes([SAVED]))
        self.assertEqual(sorted(p.name for p in root.iterdir()), ["TWK.DAT"])
        return user

    def test_menu_choice_seven(self):
        self.run_to_the_end(lambda user: user.choose_exit(), 0)

    def test_ctrl_c_at_a_prompt(self):
        def break_off(user):
            user.choose("5", "Enter credit card name:")
            user.type("Gold")
            user.key("Ctrl+C")
            user.wait_for("Gold*Break*")
            user.press_to_return()

        self.run_to_the_end(break_off, 130)

    def test_the_report_of_an_unhandled_error(self):
        def list_the_damaged_card(user):
            user.choose("1", "Send output to [S]creen or [P]rinter")
            user.type("S")
            user.wait_for("Insert data disk - press enter")
            user.key("Enter")
            user.wait_for("Overflow in line")
            user.press_to_return()

        user = self.run_to_the_end(list_the_damaged_card, 1)
        self.assertIn("Overflow in line", user.screen())  # printed again after the restore

    def test_sigterm(self):
        self.run_to_the_end(lambda user: user.signal(signal.SIGTERM), 128 + signal.SIGTERM)

    def test_sighup(self):
        self.run_to_the_end(lambda user: user.signal(signal.SIGHUP), 128 + signal.SIGHUP)


if __name__ == "__main__":
    unittest.main()
