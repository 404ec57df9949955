"""TWK.DAT replaced by a rename under the running program, as a sync engine puts another
machine's version in place (it takes no lock): the next operation reads the new file, and a
write that rests on what was read before writes nothing."""

import os
import unittest

from menu_start import MenuSession, card_line
from test_find_delete import delete, find

CHANGED = "FILE CHANGED SINCE READ. PRESS ENTER."
MINE = card_line("Home Visa", "111") + card_line("Old Card", "222")
THEIRS = MINE + card_line("Travel Card", "333")


def engine_replaces(s, content):
    """A new file written beside TWK.DAT and renamed over it."""
    temporary = s.path(".syncthing.TWK.DAT.tmp")
    with open(temporary, "wb") as f:
        f.write(content)
    os.rename(temporary, s.path("TWK.DAT"))


class ReplacedByRename(unittest.TestCase):
    def test_the_next_operation_reads_the_new_version(self):
        with MenuSession(files={"TWK.DAT": MINE}) as s:
            find(s, "Travel Card")
            s.wait_for("End of File.")
            s.key("Enter")
            s.wait_for("*** MENU ***")
            engine_replaces(s, THEIRS)
            find(s, "Travel Card")
            s.wait_for("Account #: 333")

    def test_a_delete_whose_file_was_replaced_during_its_question_writes_nothing(self):
        with MenuSession(files={"TWK.DAT": MINE}) as s:
            delete(s, "Old Card")
            s.wait_for("Delete this record Y/N:")
            engine_replaces(s, THEIRS)
            s.type("y")
            s.key("Enter")
            s.wait_for(CHANGED)
            self.assertNotIn("Record Deleted", s.text())
            s.key("Enter")
            s.wait_for("*** MENU ***")
            self.assertEqual(s.read("TWK.DAT"), THEIRS)
            # Repeated on the new version, the delete keeps the other machine's card.
            delete(s, "Old Card")
            s.wait_for("Delete this record Y/N:")
            s.type("y")
            s.key("Enter")
            s.wait_for("Record Deleted")
            self.assertEqual(s.read("TWK.DAT"), THEIRS.replace(card_line("Old Card", "222"), b""))


if __name__ == "__main__":
    unittest.main()
