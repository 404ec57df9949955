"""Encoding and decoding of the data file through the submenu."""

import os
import unittest

from menu_start import MenuSession, card_line, choose_conversion

# Every byte but 0 and 255 (which both decode to 0) and 26 (which ends a text read).
SOURCE = card_line("Visa") + bytes(b for b in range(1, 255) if b != 26) + card_line("Amex")


def convert(s, choice, seed, delete_source):
    choose_conversion(s, choice, seed)
    s.wait_for("Delete", timeout=20)
    s.type("y" if delete_source else "n")


def leave(s):
    s.wait_for("Enter selection:")
    s.type("3")
    s.key("Enter")
    s.wait_for("*** MENU ***")


class Encoding(unittest.TestCase):
    def test_round_trip_byte_for_byte(self):
        # Seed 16 turns every line feed into a byte 26, which decoding must take as data.
        with MenuSession(files={"TWK.DAT": SOURCE}) as s:
            s.type("6")
            convert(s, "1", "16", delete_source=True)
            lines = s.wait_for("Enter selection:")
            self.assertIn("1 - Encode File", lines[10])
            self.assertFalse(os.path.exists(s.path("TWK.DAT")))
            encoded = s.read("TWK.ENC")
            self.assertEqual(len(encoded), len(SOURCE))
            self.assertEqual(encoded[:6], bytes((b + 16 - 1) % 255 + 1 for b in SOURCE[:6]))
            self.assertIn(26, encoded)
            convert(s, "2", "16", delete_source=True)
            leave(s)
            self.assertEqual(s.read("TWK.DAT"), SOURCE)
            self.assertFalse(os.path.exists(s.path("TWK.ENC")))

    def test_what_follows_a_byte_26_survives_encoding_with_the_original_deleted(self):
        # Bytes after a byte 26 are carried; the end-of-file marks at the very end are not.
        with MenuSession(files={"TWK.DAT": b"AB\x1aCD\x1a\x1a"}) as s:
            s.type("6")
            convert(s, "1", "254", delete_source=True)
            s.wait_for("Enter selection:")
            self.assertFalse(os.path.exists(s.path("TWK.DAT")))
            self.assertEqual(s.read("TWK.ENC"), b"@A\x19BC")  # 65 + 254 - 255 = 64
            convert(s, "2", "254", delete_source=True)
            leave(s)
            self.assertEqual(s.read("TWK.DAT"), b"AB\x1aCD")

    def test_fractional_seed_is_refused(self):
        with MenuSession(files={"TWK.DAT": b"hello\r\n"}) as s:
            s.type("6")
            s.wait_for("Enter selection:")
            s.type("1")
            s.key("Enter")
            for refused in ("12.5", "13", "255"):
                s.wait_for("Enter seed number [1 - 254]:")
                s.type(refused)
                s.key("Enter")
                # The seed screen again, its reply field empty.
                s.wait_until(lambda lines, r=refused: "[1 - 254]:" in lines[11] and
                             r not in lines[11])
            s.type("10")
            s.key("Enter")
            s.wait_for("Insert data disk - press enter")
            self.assertEqual(s.cells()[15][30].bg, 1)
            s.key("Enter")
            s.wait_for("File has been ENCODED. Delete original file Y/N:")
            s.type("n")
            leave(s)
            self.assertEqual(s.read("TWK.ENC"), bytes(b + 10 for b in b"hello\r\n"))


if __name__ == "__main__":
    unittest.main()
