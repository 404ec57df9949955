"""Add cards and the card list, driven in tmux; the data file and the printer file are checked
byte for byte."""

import os
import unittest

from menu_start import MenuSession

MENU = "Enter selection number:"


def record(name, account, date, address, city, phone, credit, fee):
    texts = [name, account, date, address, city, phone]
    return ",".join('"%s"' % t for t in texts) + ",%s,%s\r\n" % (credit, fee)


def pad(line, column, text):
    """`line` filled with blanks so that `text` starts in `column` (from 1)."""
    return line.ljust(column - 1) + text


def list_row(name, account, date, money):
    return pad(pad(pad(name, 28, account), 53, date), 72, money)


TITLES = pad(pad(pad("Name", 28, "Account #"), 47, "Expiration date"), 70, "Credit Line")
UNDERLINES = pad(pad(pad("----", 28, "---------"), 47, "---------------"), 70, "-----------")


class ProgramTest(unittest.TestCase):
    """The program at the main menu on drive A:, a fresh directory that is also its working
    directory."""

    def launch(self, env=None):
        """`env` as for MenuSession: "{dir}" in a value stands for the directory."""
        self.s = MenuSession(env=env)
        self.addCleanup(self.s.kill)
        self.dir = self.s.dir
        self.data = os.path.join(self.dir, "TWK.DAT")
        return self.s

    def end_and_save(self):
        """END as the next card's name, then Enter at the insert-disk box: back at the menu."""
        self.answer("Name of credit card: ", "END")
        self.s.wait_for("Insert data disk - press enter")
        self.s.key("Enter")
        self.s.wait_for(MENU)

    def answer(self, prompt, text):
        self.s.wait_for(prompt.rstrip())
        self.s.type(text)
        self.s.key("Enter")

    def type_card(self, fields, confirm="y"):
        prompts = ["Name of credit card: ", "Account number: ", "Expiration date (EX. 1/84): ",
                   "Company P.O. or street address: ",
                   "City State and Zip code (Do not use COMMA): ", "Telephone number: ",
                   "Credit line: ", "Credit card annual fee: "]
        for prompt, text in zip(prompts, fields):
            self.answer(prompt, text)
        self.s.wait_for("Is data correct (Y/N)")
        self.s.type(confirm)

    def start_printer_list(self, number):
        """From the menu to the printer-ready box of a list on printer `number`."""
        self.s.type("1")
        self.s.wait_for("Send output to [S]creen or [P]rinter")
        self.s.type("p")
        self.answer("Use Printer Number [ 1 - 3 ]:", str(number))
        self.s.wait_for("Insert data disk - press enter")
        self.s.key("Enter")
        self.s.wait_for("Turn on printer and press ENTER")

    def write_cards(self, cards):
        with open(self.data, "wb") as f:
            f.write("".join(cards).encode("latin-1"))


class AddCardsTest(ProgramTest):
    def setUp(self):
        self.launch()

    def test_three_cards_are_appended_exactly(self):
        old = record("Old", "1", "2", "3", "4", "5", 6, 7)
        self.write_cards([old])
        s = self.s
        s.type("3")
        s.wait_for("Type END to exit")
        self.type_card(['"Gold, Card"', "1234 5678", "1/84", "P.O. Box 7", "Reno NV 89501",
                        "555-1234", "1500", "25.50"])
        s.wait_for("Entry # : 2")
        self.type_card(["Visa", "4111", "2/85", "Main St", "Troy NY 12180", "555-9876",
                        "500", ""])
        s.wait_for("Entry # : 3")
        self.type_card(["Store", "77", "", "", "", "", "0.5", "12"])
        s.wait_for("Entry # : 4")
        self.end_and_save()
        with open(self.data, "rb") as f:
            content = f.read().decode("latin-1")
        self.assertEqual(
            old
            + record("Gold, Card", "1234 5678", "1/84", "P.O. Box 7", "Reno NV 89501",
                     "555-1234", "1500", "25.5")
            + record("Visa", "4111", "2/85", "Main St", "Troy NY 12180", "555-9876", "500", "0")
            + record("Store", "77", "", "", "", "", ".5", "12"),
            content)

    def test_end_at_once_creates_an_empty_file(self):
        s = self.s
        s.type("3")
        self.answer("Name of credit card: ", "END")
        lines = s.wait_for("Insert data disk - press enter")
        self.assertEqual("Name of credit card: END", lines[5])
        self.assertFalse(os.path.exists(self.data))
        s.key("Enter")
        s.wait_for(MENU)
        with open(self.data, "rb") as f:
            self.assertEqual(b"", f.read())
        self.assertEqual(0o600, os.stat(self.data).st_mode & 0o777)

    def test_refused_card_is_typed_again_under_the_same_number(self):
        s = self.s
        s.type("3")
        self.type_card(["Wrong", "1", "1", "1", "1", "1", "1", "1"], confirm="n")
        lines = s.wait_until(lambda l: l[5] == "Name of credit card:")
        self.assertEqual("Entry # : 1", lines[3])
        self.assertNotIn("Wrong", "\n".join(lines))
        s.type("Right")
        s.key("Enter")
        for prompt, text in zip(["Account number: ", "Expiration date (EX. 1/84): ",
                                 "Company P.O. or street address: ",
                                 "City State and Zip code (Do not use COMMA): ",
                                 "Telephone number: ", "Credit line: ",
                                 "Credit card annual fee: "], ["2"] * 7):
            self.answer(prompt, text)
        s.wait_for("Is data correct (Y/N)")
        s.type("y")
        s.wait_for("Entry # : 2")
        self.answer("Name of credit card: ", "end")
        s.wait_for("Insert data disk - press enter")
        s.key("Enter")
        s.wait_for(MENU)
        with open(self.data, "rb") as f:
            self.assertEqual(record("Right", "2", "2", "2", "2", "2", 2, 2).encode(), f.read())

    def test_text_holding_a_double_quote_is_asked_again(self):
        s = self.s
        s.type("3")
        self.answer("Name of credit card: ", 'Ab"c')
        lines = s.wait_for("Redo from start")
        self.assertEqual("Redo from start", lines[7])
        self.assertEqual("Name of credit card:", lines[8])
        self.type_card(['"Ab"', "1", "1", "1", "1", "1", "1", "1"])
        s.wait_for("Entry # : 2")
        self.end_and_save()
        with open(self.data, "rb") as f:
            self.assertEqual(record("Ab", "1", "1", "1", "1", "1", 1, 1).encode(), f.read())


def eleven_cards():
    return [record("Card %d" % i, "A%d" % i, "%d/84" % i, "", "", "", 100 * i, 0)
            for i in range(1, 12)]


def money(value):
    """A credit line that fits "$#####.##"."""
    return "$%8.2f" % value


class CardListTest(ProgramTest):
    def setUp(self):
        self.launch()

    def list_on_screen(self):
        self.s.type("1")
        self.s.wait_for("Send output to [S]creen or [P]rinter")
        self.s.type("s")
        self.s.wait_for("Insert data disk - press enter")
        self.s.key("Enter")

    def test_eleven_cards_page_then_end_of_file(self):
        self.write_cards(eleven_cards())
        s = self.s
        self.list_on_screen()
        lines = s.wait_for("Press ENTER to continue - ESCAPE key to exit")
        self.assertEqual(TITLES, lines[3])
        self.assertEqual(UNDERLINES, lines[4])
        for i in range(1, 11):
            self.assertEqual(list_row("Card %d" % i, "A%d" % i, "%d/84" % i, money(100 * i)),
                             lines[4 + i])
        self.assertEqual(pad("", 18, "\u2551 Press ENTER to continue - ESCAPE key to exit \u2551"),
                         lines[21])
        cell = s.cells()[21][20]
        self.assertEqual((14, 4), (cell.fg, cell.bg))
        s.key("Enter")
        lines = s.wait_for("End of file.")
        self.assertEqual(list_row("Card 11", "A11", "11/84", money(1100)), lines[5])
        self.assertEqual("", lines[6])
        self.assertEqual(pad("", 34, "End of file."), lines[7])
        s.wait_for("Press ENTER to continue.")
        s.key("Enter")
        s.wait_for(MENU)

    def test_escape_at_the_pause_returns_to_the_menu(self):
        self.write_cards(eleven_cards())
        s = self.s
        self.list_on_screen()
        s.wait_for("ESCAPE key to exit")
        s.key("Escape")
        lines = s.wait_for(MENU)
        self.assertNotIn("Press ENTER to continue.", "\n".join(lines))
        # The menu works on: a second list shows the same first page.
        self.list_on_screen()
        s.wait_for("ESCAPE key to exit")

    def test_long_name_puts_the_account_number_on_the_next_row(self):
        self.write_cards([record("N" * 28, "ACC-1", "1/84", "", "", "", 5, 0),
                          record("M" * 27, "ACC-2", "2/84", "", "", "", 6, 0)])
        s = self.s
        self.list_on_screen()
        lines = s.wait_for("End of file.")
        self.assertEqual("N" * 28, lines[5])
        self.assertEqual(list_row("", "ACC-1", "1/84", money(5)), lines[6])
        self.assertEqual(list_row("M" * 27, "ACC-2", "2/84", money(6)), lines[7])
        self.assertEqual(pad("", 34, "End of file."), lines[9])


class PrinterListTest(ProgramTest):
    def test_listing_on_a_printer_file(self):
        s = self.launch({"TALLYWICK_LPT2": "printer.out"})
        self.write_cards([record("Gold", "1234", "1/84", "", "", "", 1500, 0),
                          record("W" * 30, "B", "C", "", "", "", 123456, 0)])
        self.start_printer_list(2)
        s.key("Enter")
        s.wait_for("Press ENTER to continue.")
        lines = s.screen()
        self.assertEqual(pad("", 28, "Please wait......Printing"), lines[11])
        s.key("Enter")
        s.wait_for(MENU)
        with open(os.path.join(self.dir, "printer.out"), "rb") as f:
            out = f.read().decode("latin-1")
        overflow = list_row("", "B", "C", "$%123456.00")
        self.assertEqual(
            pad("", 30, "Credit cards on file") + "\r\n\r\n"
            + TITLES + "\r\n\r\n" + UNDERLINES + "\r\n\r\n"
            + list_row("Gold", "1234", "1/84", "$ 1500.00") + "\r\n\r\n"
            + "W" * 30 + "\r\n" + overflow[:80] + "\r\n" + overflow[80:] + "\r\n"
            + "\r\n" + pad("", 34, "End of file.") + "\r\n\f\r\n",
            out)


if __name__ == "__main__":
    unittest.main()
