"""Start-up, data path, main menu, device error prompts and the ends of the program, in tmux."""

import os
import subprocess
import tempfile
import time
import unittest

from harness import Session, assert_restored
from menu_start import DATA_PATH_PROMPT as PROMPT, to_menu

CARD = '"Visa","4111","12/29","1 Main St","Springfield IL","555-0100",5000,25\r\n'

MENU = [
    "",
    "           ╔══════════════════════════════════════════════════════╗",
    "           ║                                                      ║",
    "           ║                     *** MENU ***                     ║",
    "           ║                                                      ║",
    "           ║           1 - Display Credit Card List               ║",
    "           ║                                                      ║",
    "           ║           2 - Display Specific Record's Data         ║",
    "           ║                                                      ║",
    "           ║           3 - Create/Add Credit Card Data            ║",
    "           ║                                                      ║",
    "           ║           4 - Report Lost or Damaged Cards           ║",
    "           ║                                                      ║",
    "           ║           5 - Delete Credit Card                     ║",
    "           ║                                                      ║",
    "           ║           6 - Encode/Decode Data File                ║",
    "           ║                                                      ║",
    "           ║           7 - Exit Program                           ║",
    "           ║                                                      ║",
    "           ║                 Enter selection number:              ║",
    "           ║                                                      ║",
    "           ╚══════════════════════════════════════════════════════╝",
    "",
    "",
    "",
]


def row_text(lines, row, col, text):
    """The part of screen row `row` (1-25) from column `col` that `text` would take."""
    return lines[row - 1][col - 1 : col - 1 + len(text)]


def find_card(s, name):
    """Menu choice 2 with `name` typed: the data file is opened next."""
    s.key("2")
    s.wait_for("Enter credit card name:")
    s.type(name)
    s.key("Enter")


class MenuTest(unittest.TestCase):
    def test_title_data_path_menu_and_exit(self):
        with Session() as s:
            s.wait_for("Press SpaceBar to continue")
            s.key("Enter", "Escape", "x", "F1")
            s.wait_idle()
            self.assertIn("TALLYWICK", s.text())
            s.key("Space")
            s.wait_for(PROMPT)
            self.assertEqual(row_text(s.screen(), 12, 7, PROMPT), PROMPT)
            # An empty reply asks again: the box comes back with an empty reply.
            s.type("   ")
            s.key("Enter")
            s.wait_idle()
            lines = s.screen()
            self.assertEqual(row_text(lines, 12, 7, PROMPT + "X"), PROMPT + " ")
            self.assertEqual(lines[13], "")
            self.assertNotIn("MENU", s.text())
            box = s.cells()[11]
            self.assertEqual((box[4].ch, box[4].fg, box[4].bg), ("║", 14, 4))
            self.assertEqual((box[6].ch, box[6].fg, box[6].bg), ("E", 14, 4))
            s.type("C:\\")
            s.key("Enter")
            s.wait_for("*** MENU ***")
            self.assertEqual(s.screen(), MENU)
            cells = s.cells()
            for row, col in ((1, 11), (3, 33), (5, 23), (19, 29), (21, 66)):
                self.assertEqual((cells[row][col].fg, cells[row][col].bg), (14, 4), (row, col))
            for key in ("0", "8", "9", "a", "Escape", "F2", "Enter"):
                s.key(key)
            s.wait_idle()
            self.assertEqual(s.screen(), MENU)
            self.assertTrue(s.running())
            s.key("7")
            self.assertEqual(s.wait_exit(), 0)
            assert_restored(self, s)
            self.assertNotIn("MENU", s.text())

    def test_missing_file_prompts_and_the_open_is_retried(self):
        with Session() as s:
            os.mkdir(os.path.join(s.cwd, "CARDS"))
            to_menu(s, "CARDS/")
            find_card(s, "Visa")
            lines = s.wait_for("FILE NOT FOUND. NEW FILE NAME?")
            row = next(i for i, line in enumerate(lines) if "FILE NOT FOUND" in line)
            self.assertEqual(lines[row], "FILE NOT FOUND. NEW FILE NAME?")
            # Still missing: asked again on the next row.
            s.key("Enter")
            s.wait_until(lambda l: l[row + 1].startswith("FILE NOT FOUND. NEW FILE NAME?"))
            with open(os.path.join(s.cwd, "CARDS", "TWK.DAT"), "w", newline="") as f:
                f.write(CARD)
            s.type("B:")  # read and not used
            s.key("Enter")
            s.wait_for("Is this the record Y/N")
            s.key("y")
            s.wait_for("*** MENU ***")
            s.key("7")
            self.assertEqual(s.wait_exit(), 0)

    def test_missing_directory_ends_with_the_report(self):
        with Session() as s:
            to_menu(s, "NOWHERE/")
            find_card(s, "Visa")
            lines = s.wait_for("Hit any key to return to system")
            row = next(i for i, line in enumerate(lines) if line.startswith("Path not found"))
            self.assertRegex(
                lines[row],
                r"^Path not found in line [1-9][0-9]* of module TWK32    at address "
                r"[0-9A-F]{4}:[0-9A-F]{4}$")
            self.assertEqual(lines[row + 1], "")
            self.assertEqual(lines[row + 2], "Hit any key to return to system")
            report = lines[row]
            time.sleep(0.8)  # keys typed during the short pause are dropped
            s.key("Enter")
            self.assertEqual(s.wait_exit(), 1)
            assert_restored(self, s)
            self.assertIn(report, s.text())
        # The same failure gives the same report in another run.
        with Session() as s:
            to_menu(s, "NOWHERE/")
            find_card(s, "Visa")
            s.wait_for(report)

    def test_redirected_console_runs_and_reports_without_the_key_wait(self):
        """Keys from a pipe, frames to a file: the program runs; the report ends it at once,
        with no "Hit any key to return to system" and no key awaited although the keys' pipe
        stays open; the end of the keys ends the program cleanly, as a hang-up."""
        env = dict(os.environ)
        for name in ("TALLYWICK_LPT1", "TALLYWICK_LPT2", "TALLYWICK_LPT3"):
            env.pop(name, None)
        with tempfile.TemporaryDirectory() as cwd, tempfile.TemporaryFile() as out:
            program = subprocess.Popen([os.environ["TALLYWICK_BIN"]], stdin=subprocess.PIPE,
                                       stdout=out, cwd=cwd, env=env)
            try:
                program.stdin.write(b" NOWHERE/\r2Visa\r")
                program.stdin.flush()
                self.assertEqual(program.wait(timeout=10), 1)
            finally:
                program.kill()
                program.stdin.close()
            out.seek(0)
            report = out.read()
            ended = subprocess.run([os.environ["TALLYWICK_BIN"]], input=b" C:\\\r", cwd=cwd,
                                   env=env, capture_output=True, timeout=10)
        self.assertIn(b"*** MENU ***", report)
        self.assertNotIn(b"Hit any key", report)
        self.assertRegex(report.decode("latin-1"),
                         r"Path not found in line [1-9][0-9]* of module TWK32    at address "
                         r"[0-9A-F]{4}:[0-9A-F]{4}\n$")
        self.assertEqual(ended.returncode, 129)  # the end of the keys is a hang-up
        self.assertIn(b"*** MENU ***", ended.stdout)

if __name__ == "__main__":
    unittest.main()
