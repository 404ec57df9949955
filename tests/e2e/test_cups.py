"""The card list printed through a real, private print spooler: printer 1 is `|lp -d QUEUE`,
and the queue's file receives exactly the listing's bytes."""

import unittest

import cups_server
from test_add_list import MENU, TITLES, UNDERLINES, ProgramTest, list_row, pad, record


@unittest.skipUnless(cups_server.available(), "cupsd and its clients are not installed")
class CupsListTest(ProgramTest):
    def test_list_through_lp(self):
        cups = cups_server.CupsServer()
        cups.__enter__()
        self.addCleanup(cups.__exit__)
        s = self.launch({"TALLYWICK_LPT1": "|lp -d " + cups.queue,
                         "CUPS_SERVER": cups.socket})
        self.write_cards([record("Gold", "1234", "1/84", "", "", "", 1500, 0),
                          record("Visa", "4111", "2/85", "", "", "", 25.5, 0)])
        self.start_printer_list(1)
        s.key("Enter")
        s.wait_for("Press ENTER to continue.")
        s.key("Enter")
        s.wait_for(MENU)
        cups.wait_idle()
        self.assertEqual(
            (pad("", 30, "Credit cards on file") + "\r\n\r\n"
             + TITLES + "\r\n\r\n" + UNDERLINES + "\r\n\r\n"
             + list_row("Gold", "1234", "1/84", "$ 1500.00") + "\r\n\r\n"
             + list_row("Visa", "4111", "2/85", "$   25.50") + "\r\n\r\n"
             + "\r\n" + pad("", 34, "End of file.") + "\r\n\f\r\n").encode(),
            cups.printed())


if __name__ == "__main__":
    unittest.main()
