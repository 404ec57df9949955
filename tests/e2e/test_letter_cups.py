"""The lost-card letter through a real, private print spooler: printer 1 is `|lp -d QUEUE`.
One queue copies the job's bytes into a file; another makes a PDF, whose text is read back."""

import os
import shutil
import subprocess
import unittest

import cups_server
from menu_start import MenuSession, card_line
from test_letter import answer_card, expected_letter, start_letters

# The text-to-PDF filter, told the job is plain ASCII, so that it embeds a font whose text
# can be read back from the PDF.
_ASCII_TEXT_TO_PDF = "#!/bin/sh\nCHARSET=us-ascii exec /usr/lib/cups/filter/texttopdf \"$@\"\n"
_GENERIC_PDF_PPD = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"


def pdf_available():
    return cups_server.available() and shutil.which("pdftotext") and \
        os.path.exists(_GENERIC_PDF_PPD) and os.path.exists("/usr/lib/cups/filter/texttopdf")


class PdfCupsServer(cups_server.CupsServer):
    """The capture queue and a queue "pdf" that writes each job as a PDF to `pdf`."""

    def __enter__(self):
        super().__enter__()
        wrapper = os.path.join(self.dir, "texttopdf-ascii")
        with open(wrapper, "w") as f:
            f.write(_ASCII_TEXT_TO_PDF)
        os.chmod(wrapper, 0o755)
        with open(_GENERIC_PDF_PPD, encoding="latin-1") as f:
            ppd = f.read().replace('*cupsFilter: "application/vnd.cups-pdf 0 -"',
                                   '*cupsFilter: "text/plain 0 %s"' % wrapper)
        ppd_path = os.path.join(self.dir, "pdf.ppd")
        with open(ppd_path, "w", encoding="latin-1") as f:
            f.write(ppd)
        self.pdf = os.path.join(self.dir, "out.pdf")
        result = self._run("lpadmin", "-p", "pdf", "-E", "-v", "file:" + self.pdf, "-P", ppd_path)
        if result.returncode != 0:
            self.__exit__()
            raise RuntimeError("lpadmin failed: " + result.stderr)
        return self


def print_one_letter(test, cups, queue):
    env = {"TALLYWICK_LPT1": "|lp -d " + queue, "CUPS_SERVER": cups.socket}
    with MenuSession(env=env, files={"TWK.DAT": card_line("Visa")}) as s:
        start_letters(s)
        answer_card(s, "Visa", "destroyed")
        s.wait_for("*** MENU ***", timeout=15)
    cups.wait_idle()


@unittest.skipUnless(pdf_available(), "cupsd, its PDF filters or pdftotext are not installed")
class LetterThroughSpooler(unittest.TestCase):
    def setUp(self):
        self.cups = PdfCupsServer()
        self.cups.__enter__()
        self.addCleanup(self.cups.__exit__)

    def test_spooler_gets_the_letter_bytes(self):
        print_one_letter(self, self.cups, self.cups.queue)
        self.assertEqual(self.cups.printed(), expected_letter("Visa", "destroyed"))

    def test_letter_text_is_in_the_pdf(self):
        print_one_letter(self, self.cups, "pdf")
        text = subprocess.run(["pdftotext", "-layout", self.cups.pdf, "-"],
                              capture_output=True, text=True).stdout
        for expected in ("12 Elm Street", "Springfield IL 62701", "RE: Account # 1234",
                         "Dear Sir:", "destroyed on or about the above date.",
                         "Sincerely yours,", "Jo Bloggs"):
            self.assertIn(expected, text)


if __name__ == "__main__":
    unittest.main()
