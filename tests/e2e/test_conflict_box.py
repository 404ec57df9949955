"""The conflict box in the real program: a sync engine's copy beside TWK.DAT is offered right
after the data path (after the passphrase of a sealed register); N leaves every file as it is,
Y merges the copy's cards and removes it, and a sealed register stays sealed."""

import shutil
import tempfile
import unittest
from pathlib import Path

import menu_start
import sealed_files
from harness import Session
from menu_start import card_line
from sealed_files import MAGIC, PASSPHRASE

COPY = "TWK.sync-conflict-20261225-044000-ABCDEF7.DAT"
ENCODED_COPY = "twk (Ann's conflicted copy 2026-12-25).enc"


class ConflictBoxTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="twk-conflict-"))
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def start(self, passphrase=None):
        """The program past its data path "A:" (and passphrase), at the conflict box."""
        s = Session(env={"TALLYWICK_DRIVE_A": str(self.dir)}, cwd=str(self.dir))
        self.addCleanup(s.kill)
        menu_start.past_title(s)
        s.type("A:")
        s.key("Enter")
        if passphrase:
            s.wait_for("Passphrase for TWK.DAT: ")
            s.type(passphrase)
            s.key("Enter")
        s.wait_for("Merge the cards of 1 copy into TWK.DAT now (Y/N)?")
        return s

    def files(self):
        return {p.name: p.read_bytes() for p in self.dir.iterdir()}

    def test_no_leaves_the_files_and_yes_merges_the_copy(self):
        (self.dir / "TWK.DAT").write_bytes(card_line("Home Visa") + card_line("Store Card"))
        (self.dir / COPY).write_bytes(card_line("Home Visa") + card_line("Travel Card")
                                      + card_line("Store Card", fee="30"))
        (self.dir / ENCODED_COPY).write_bytes(b"\x01\x02")
        before = self.files()

        s = self.start()
        screen = s.screen()
        self.assertEqual(screen[6].strip(), "\u2551 2 conflict copies of the register, left by a "
                         "sync engine:           \u2551")
        self.assertIn(COPY, screen[8])
        self.assertIn(ENCODED_COPY + "  (encoded: not merged)", screen[9])
        corner = s.cells()[5][4]
        self.assertEqual((corner.ch, corner.fg, corner.bg), ("\u2554", 14, 4))
        s.type("n")
        s.wait_for(menu_start.MENU)
        self.assertEqual(self.files(), before)
        s.kill()

        s = self.start()
        s.type("y")
        screen = s.wait_for("Merged: 2 cards added to TWK.DAT, the copies removed")
        self.assertEqual(screen[8].strip("\u2551 "), "Travel Card")
        self.assertEqual(screen[9].strip("\u2551 "),
                         "Store Card  (another card has this name and number: both kept)")
        self.assertNotIn("1234", s.text())
        s.key("Enter")
        s.wait_for(menu_start.MENU)
        self.assertEqual(self.files(), {
            "TWK.DAT": before["TWK.DAT"] + card_line("Travel Card")
                       + card_line("Store Card", fee="30"),
            ENCODED_COPY: b"\x01\x02"})

    def test_a_sealed_register_asks_its_passphrase_first_and_stays_sealed(self):
        (self.dir / "TWK.DAT").write_bytes(card_line("Home Visa"))
        sealed_files.seal(self.dir)
        home_only = (self.dir / "TWK.DAT").read_bytes()
        # The other machine's version, sealed with the same key, becomes the copy.
        csv = self.dir.parent / (self.dir.name + ".csv")
        self.addCleanup(csv.unlink)
        csv.write_text("Name,Account Number,Expiration Date,Address,City State Zip,Telephone,"
                       "Credit Line,Annual Fee\nTravel Card,1234,1/99,PO Box 7,"
                       "Springfield IL 62701,555-0100,1500,25\n")
        done = sealed_files.command(["import", str(csv), str(self.dir) + "/"])
        self.assertEqual(done.returncode, 0, done.stderr)
        (self.dir / "TWK.DAT").rename(self.dir / COPY)
        (self.dir / "TWK.DAT").write_bytes(home_only)

        s = self.start(PASSPHRASE)
        s.type("Y")
        screen = s.wait_for("Merged: 1 card added to TWK.DAT, the copies removed")
        self.assertEqual(screen[8].strip("\u2551 "), "Travel Card")
        s.key("Enter")
        s.wait_for(menu_start.MENU)
        self.assertEqual(sorted(self.files()), ["TWK.DAT"])
        self.assertTrue((self.dir / "TWK.DAT").read_bytes().startswith(MAGIC))
        self.assertEqual(sealed_files.unsealed(self.dir)["TWK.DAT"],
                         card_line("Home Visa") + card_line("Travel Card"))


if __name__ == "__main__":
    unittest.main()
