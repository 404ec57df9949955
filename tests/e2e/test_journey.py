"""A new user's first day with the program, start to exit, every screen that matters checked
and every file checked byte for byte at the end."""

import random
import shutil
import tempfile
import unittest
from pathlib import Path

import card_model
from card_model import Card
from program_driver import ProgramDriver

YELLOW, RED, BLACK = 14, 4, 0

FIVE_CARDS = [
    Card("Gold Card", "4000-000001", "1/88", "P.O. Box 1200", "Wilmington DE 19850",
         "800-555-0101", 5000, 45),
    Card("Travel Plus", "3700-000002", "6/87", "200 Vesey Street, Floor 3", "New York NY 10285",
         "800-555-0102", 12000, 55.5),
    Card("Fuel Card", "2222-000003", "3/86", "P.O. Box 40", "Tulsa OK 74102", "918-555-0103",
         800, 0),
    Card("Department Store", "6011-000004", "9/89", "1 Main Street", "Minneapolis MN 55402",
         "612-555-0104", 1500, 0),
    Card("Silver", "5500-000005", "12/87", "P.O. Box 15", "Columbus OH 43218", "614-555-0105",
         2500, 20),
]
SENDER = ["Pat Doe", "12 Elm Street", "Springfield", "IL 62701", "May 1 1990"]


class Paper:
    """Bytes as a printer channel forms them: Tab columns, the line end, and the automatic
    line end after column 80."""

    def __init__(self):
        self.data, self.col = bytearray(), 0

    def text(self, s):
        for ch in s.encode("latin-1"):
            self.data.append(ch)
            self.col += 1
            if self.col >= 80:
                self.data += b"\r\n"
                self.col = 0
        return self

    def tab(self, n):
        target = (max(n, 1) - 1) % 80
        if self.col > target:
            self.end()
        return self.text(" " * (target - self.col))

    def end(self):
        self.data += b"\r\n"
        self.col = 0
        return self


def money(value):
    return "$%8.2f" % value


def expected_listing(cards):
    paper = Paper().tab(30).text("Credit cards on file").end().end()
    paper.text("Name").tab(28).text("Account #").tab(47).text("Expiration date").tab(70)
    paper.text("Credit Line").end()
    paper.text("----").tab(28).text("-" * 9).tab(47).text("-" * 15).tab(70).text("-" * 11).end()
    for card in cards:
        paper.text(card.name).tab(28).text(card.account).tab(53).text(card.expiration)
        paper.tab(72).text(money(card.credit)).end()
    paper.end().tab(34).text("End of file.").end()
    return bytes(paper.text("\x0c").end().data)


def expected_letter(card, loss):
    name, street, city, state_zip, date = SENDER
    p = Paper().end()
    p.tab(75 - len(street)).text(street).end()
    p.tab(74 - len(city) - len(state_zip)).text(city).text(" ").text(state_zip).end()
    p.tab(75 - len(date)).text(date).end()
    for field in (card.name, card.address, card.city):
        p.tab(5).text(field).end()
    p.end().tab(5).text("RE: Account # ").text(card.account).end()
    p.end().tab(5).text("Dear Sir:").end().end()
    p.tab(10).text("In regard to the above account, I am reporting that my card was").end().end()
    p.tab(5).text(loss).text(" on or about the above date.").end().end().end()
    p.tab(10).text("Please take any necessary action to insure that there is no").end().end()
    p.tab(5).text("unauthorized use of this card, and please issue a replacement as").end().end()
    p.tab(5).text("soon as possible.").end().end().end()
    p.tab(10).text("Please contact me if additional information is needed.").end()
    p.end().end().end().end()
    p.tab(59).text("Sincerely yours,").end().end().end()
    p.tab(75 - len(name)).text(name).end()
    return bytes(p.text("\x0c").end().data)


class FirstDay(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="twk-journey-"))
        self.data = self.root / "cards"
        self.data.mkdir()
        self.printer = self.root / "LPT1.PRN"
        self.user = ProgramDriver(self.data, rng=random.Random(1),
                                  env={"TALLYWICK_LPT1": str(self.printer)})
        self.addCleanup(shutil.rmtree, self.root, True)
        self.addCleanup(self.user.close)

    def assert_text_at(self, row, col, text, fg=None, bg=None):
        self.assertEqual(self.user.row(row).ljust(80)[col - 1:col - 1 + len(text)], text,
                         "row %d:\n%s" % (row, self.user.screen()))
        cells = self.user.program.cells()[row - 1]
        for k in range(len(text)):
            cell = cells[col - 1 + k]
            if fg is not None and cell.ch != " ":  # a blank shows no foreground
                self.assertEqual(cell.fg, fg, (row, col + k))
            if bg is not None:
                self.assertIn(cell.bg, (bg, None) if bg == BLACK else (bg,), (row, col + k))

    def test_first_day(self):
        user = self.user
        user.start()
        user.wait_for("Press SpaceBar to continue")
        self.assert_text_at(5, 12, "\u2554" + "\u2550" * 54 + "\u2557", YELLOW, RED)
        self.assert_text_at(11, 34, " TALLYWICK  ", YELLOW, RED)
        self.assert_text_at(13, 32, "   Version 3.2  ", YELLOW, RED)
        self.assert_text_at(22, 24, "   Press SpaceBar to continue   ", YELLOW, RED)
        user.through_title()
        self.assert_text_at(12, 7, "Enter Drive & Path for Data File: ", YELLOW, RED)
        user.give_data_path()
        self.assert_text_at(4, 34, "*** MENU ***", YELLOW, RED)
        for row, entry in [(6, "1 - Display Credit Card List"), (8, "2 - Display Specific"),
                           (18, "7 - Exit Program")]:
            self.assert_text_at(row, 24, entry, YELLOW, RED)
        self.assert_text_at(20, 30, "Enter selection number:")

        user.choose("3", "Type END to exit")
        self.assert_text_at(2, 35, "Type END to exit", YELLOW, RED)
        self.assert_text_at(4, 1, "Entry # : 1 ", YELLOW, BLACK)
        self.add_from_open_form(FIVE_CARDS)
        self.assertEqual(user.data_path().read_bytes(), card_model.file_bytes(FIVE_CARDS))

        user.choose("1", "Send output to [S]creen or [P]rinter")
        user.type("s")
        user.wait_for("Insert data disk - press enter")
        user.key("Enter")
        user.wait_for("Press ENTER to continue.")
        self.assert_text_at(2, 30, "Credit Cards on File", YELLOW, RED)
        self.assert_text_at(4, 1, "Name")
        self.assert_text_at(4, 28, "Account #")
        self.assert_text_at(4, 47, "Expiration date")
        self.assert_text_at(4, 70, "Credit Line")
        self.assert_text_at(6, 1, "Gold Card", YELLOW, BLACK)
        self.assert_text_at(6, 28, "4000-000001")
        self.assert_text_at(6, 53, "1/88")
        self.assert_text_at(6, 72, "$ 5000.00")
        self.assert_text_at(12, 34, "End of file.")
        self.assert_text_at(22, 27, " Press ENTER to continue. ", YELLOW, RED)
        user.key("Enter")
        user.back_at_menu()

        user.list_cards(printer=True)
        self.assertEqual(self.printer.read_bytes(), expected_listing(FIVE_CARDS))

        user.find_card("Fuel Card", answers=["Y"])
        user.choose("2", "Enter credit card name:")
        user.reply("Travel Plus")
        user.wait_for("Is this the record Y/N:")
        self.assert_text_at(5, 1, "Name: Travel Plus")
        self.assert_text_at(7, 1, "Account #: 3700-000002")
        self.assert_text_at(9, 1, "Credit Line: $12000.00")
        self.assert_text_at(9, 30, "Annual fee: $ 55.50")
        self.assert_text_at(9, 52, "Expiration Date: 6/87")
        self.assert_text_at(11, 34, "Travel Plus")
        self.assert_text_at(12, 28, "200 Vesey Street, Floor 3")
        self.assert_text_at(21, 29, " Is this the record Y/N: ", YELLOW, RED)
        user.type("y")
        user.back_at_menu()

        listing = self.printer.read_bytes()
        self.assertEqual(user.print_letters(answers=["N", "", "no", "N", "n"], loss="lost"), 1)
        self.assertEqual(self.printer.read_bytes()[len(listing):],
                         expected_letter(FIVE_CARDS[1], "lost"))

        self.assertEqual(user.delete_card("Fuel Card", answers=[True]), [True])
        self.assertEqual(user.data_path().read_bytes(),
                         card_model.file_bytes(FIVE_CARDS[:2] + FIVE_CARDS[3:]))

        user.encoding(77, delete_source=True, refusals=[13, 12.5, 255])
        user.decoding(77, delete_source=True)
        user.leave_encoding()

        user.choose_exit()
        self.assertEqual(user.wait_exit(), 0)
        self.assertFalse(user.program.alternate_on(), "the alternate screen was not left")
        user.check_files()
        self.assertEqual(user.data_path().read_bytes(),
                         card_model.file_bytes(FIVE_CARDS[:2] + FIVE_CARDS[3:]))
        self.assertFalse(user.enc_path().exists())

    def add_from_open_form(self, cards):
        """The rest of an Add whose form is on the screen: the cards, the first refused once."""
        user = self.user
        for number, card in enumerate(cards, start=1):
            for attempt in range(2 if number == 1 else 1):
                user.wait_entry(number)
                user.type_card(card, empty_zero=True)
                user.wait_for("Is data correct (Y/N)")
                if attempt == 0 and number == 1:
                    user.type("n")
                    continue
                user.type("Y")
        user.wait_entry(len(cards) + 1)
        user.reply("END", edit=False)
        user.wait_for("Insert data disk - press enter")
        self.assert_text_at(16, 25, "Insert data disk - press enter", YELLOW, BLACK)
        user.key("Enter")
        user.cards = list(cards)
        user.back_at_menu()


if __name__ == "__main__":
    unittest.main()
