"""Two copies of the program on one data file: a write that rests on what one copy read never
undoes what the other wrote since; it writes nothing and says so."""

import os
import subprocess
import tempfile
import unittest

from harness import Session
from menu_start import MenuSession, card_line, choose_conversion, to_menu
from test_find_delete import delete

CARDS = {n: card_line("Card%d" % n) for n in range(1, 11)}
REGISTER = b"".join(CARDS.values())
CHANGED = "FILE CHANGED SINCE READ. PRESS ENTER."


def second_copy(first):
    """Another copy of the program at the main menu on the first one's drive A:."""
    s = Session(env={"TALLYWICK_DRIVE_A": first.dir, "TALLYWICK_LPT1": None}, cwd=first.dir)
    try:
        to_menu(s, "A:")
    except BaseException:
        s.kill()
        raise
    return s


class LostUpdates(unittest.TestCase):
    def test_a_delete_retried_after_the_other_copy_deleted_writes_nothing(self):
        with MenuSession(files={"TWK.DAT": REGISTER}) as a, second_copy(a) as b:
            # B stands at its question, its data file open: A's rewrite meets it.
            delete(b, "Card7")
            b.wait_for("Delete this record Y/N:")
            delete(a, "Card3")
            a.wait_for("Delete this record Y/N:")
            a.type("y")
            a.key("Enter")
            a.wait_for("DISK WRITE PROTECTED. CHANGE AND PRESS ENTER.")
            b.type("y")
            b.key("Enter")
            b.wait_for("Record Deleted")
            without7 = REGISTER.replace(CARDS[7], b"")
            self.assertEqual(a.read("TWK.DAT"), without7)
            a.key("Enter")
            lines = a.wait_for(CHANGED)
            self.assertEqual(lines[15][21:21 + len(CHANGED)], CHANGED)
            self.assertNotIn("Record Deleted", a.text())
            a.key("Enter")
            a.wait_for("*** MENU ***")
            # B's delete stands; A's is not made, and can be repeated.
            self.assertEqual(a.read("TWK.DAT"), without7)
            delete(a, "Card3")
            a.wait_for("Delete this record Y/N:")
            a.type("y")
            a.key("Enter")
            a.wait_for("Record Deleted")
            self.assertEqual(a.read("TWK.DAT"), without7.replace(CARDS[3], b""))

    def test_encode_keeps_the_original_that_changed_during_its_question(self):
        with MenuSession(files={"TWK.DAT": REGISTER}) as a, tempfile.TemporaryDirectory() as t:
            a.type("6")
            choose_conversion(a, "1", "7")
            a.wait_for("Delete original file Y/N:")
            csv = os.path.join(t, "in.csv")
            with open(csv, "wb") as f:
                f.write(b"name,account number,expiration date,address,city state zip,telephone,"
                        b"credit line,annual fee\r\nCard11,1234,1/99,PO Box 7,Springfield IL 62701,"
                        b"555-0100,1500,25\r\n")
            env = dict(os.environ, LANG="C.UTF-8")
            added = subprocess.run([os.environ["TALLYWICK_BIN"], "import", csv, a.dir + "/"],
                                   capture_output=True, timeout=30, env=env)
            self.assertEqual((added.returncode, added.stderr), (0, b""))
            a.type("Y")
            lines = a.wait_for(CHANGED)
            self.assertEqual(lines[13][21:21 + len(CHANGED)], CHANGED)
            a.key("Enter")
            a.wait_for("Enter selection:")
            self.assertEqual(a.read("TWK.DAT"), REGISTER + card_line("Card11"))
            # Unchanged, the original goes as before.
            choose_conversion(a, "1", "7")
            a.wait_for("Delete original file Y/N:")
            a.type("Y")
            a.wait_for("Enter selection:")
            self.assertEqual(sorted(os.listdir(a.dir)), ["TWK.ENC"])


if __name__ == "__main__":
    unittest.main()
