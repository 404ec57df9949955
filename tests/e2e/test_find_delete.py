"""Find card and Delete card on real data files."""

import unittest

from menu_start import MenuSession, card_line


def find(s, name):
    s.type("2")
    s.wait_for("Enter credit card name:")
    s.type(name)
    s.key("Enter")


def delete(s, name):
    s.type("5")
    s.wait_for("Enter credit card name:")
    s.type(name)
    s.key("Enter")


class FindCard(unittest.TestCase):
    def test_two_cards_of_one_name_first_n_then_y(self):
        data = card_line("Visa", "111") + card_line("Amex", "222") + card_line("Visa", "333")
        with MenuSession(files={"TWK.DAT": data}) as s:
            find(s, "Visa")
            s.wait_for("Account #: 111")
            s.wait_for("Is this the record Y/N:")
            lines = s.screen()
            self.assertIn("Display Specific Record", lines[1])
            self.assertEqual(lines[20][27:54], "\u2551 Is this the record Y/N: \u2551")
            self.assertEqual(s.cells()[20][30].bg, 4)
            s.type("n")
            s.wait_for("Account #: 333")
            s.type("y")
            s.wait_for("*** MENU ***")
            self.assertNotIn("End of File.", s.text())
            self.assertEqual(s.read("TWK.DAT"), data)

    def test_name_differing_in_case_finds_nothing(self):
        data = card_line("VISA")
        with MenuSession(files={"TWK.DAT": data}) as s:
            find(s, "visa")
            lines = s.wait_for("End of File.")
            self.assertEqual(lines[16][33:45], "End of File.")
            self.assertNotIn("Account #:", s.text())
            s.wait_for("*** MENU ***", timeout=10)
            self.assertEqual(s.read("TWK.DAT"), data)


class DeleteCard(unittest.TestCase):
    def test_only_card_leaves_an_empty_file_and_both_notices(self):
        with MenuSession(files={"TWK.DAT": card_line("Visa")}) as s:
            delete(s, "Visa")
            s.wait_for("Delete this record Y/N:")
            self.assertIn("Record Deletion", s.screen()[1])
            s.type("y")
            s.key("Enter")
            lines = s.wait_for("Press ENTER to continue")
            self.assertEqual(lines[16][33:45], "End of File.")
            self.assertEqual(lines[15][32:46], "Record Deleted")
            # The closing box inside the question box, whose edges stay beside it.
            self.assertEqual(lines[20][26:55],
                             "\u2551\u2551 Press ENTER to continue \u2551\u2551")
            self.assertEqual(s.read("TWK.DAT"), b"")
            s.key("Enter")
            s.wait_for("*** MENU ***")

    def test_file_of_60_cards_keeps_cards_51_to_60_byte_for_byte(self):
        cards = [card_line("Card%d" % i) for i in range(1, 51)]
        # Card 51 moves up into the table after the deletion; the lines after it are in a form
        # the writer would not produce, to show they are copied, not rewritten.
        tail = [card_line("Card51")] + [b'"Card%d","%d","","","","",1500.00,25.0\r\n' % (i, i)
                                        for i in range(52, 61)]
        data = b"".join(cards + tail)
        with MenuSession(files={"TWK.DAT": data}) as s:
            delete(s, "Card3")
            s.wait_for("Delete this record Y/N:")
            s.type("y")
            s.key("Enter")
            s.wait_for("Press ENTER to continue")
            s.key("Enter")
            s.wait_for("*** MENU ***")
            expected = b"".join(cards[:2] + cards[3:] + tail)
            self.assertEqual(s.read("TWK.DAT"), expected)

    def test_y_with_blanks_deletes_and_yes_keeps(self):
        for answer, deleted in (("  Y  ", True), ("Yes", False)):
            data = card_line("Amex") + card_line("Visa") + card_line("Diners")
            with MenuSession(files={"TWK.DAT": data}) as s:
                delete(s, "Visa")
                s.wait_for("Delete this record Y/N:")
                s.type(answer)
                s.key("Enter")
                lines = s.wait_for("Press ENTER to continue")
                self.assertEqual("Record Deleted" in lines[15], deleted, answer)
                s.key("Enter")
                s.wait_for("*** MENU ***")
                expected = card_line("Amex") + (b"" if deleted else card_line("Visa")) + \
                    card_line("Diners")
                self.assertEqual(s.read("TWK.DAT"), expected, answer)


if __name__ == "__main__":
    unittest.main()
