"""The program on a real terminal: the title screen as drawn, the terminal handed back intact
on every way out, a terminal too small, and garbage typed at the title."""

import re
import signal
import unittest

from harness import NO_TERM, Session, assert_restored
from menu_start import DATA_PATH_PROMPT, MENU, TITLE, to_menu


class TerminalTest(unittest.TestCase):
    def test_title_screen_in_24_bit_and_16_colours(self):
        for env in ({"COLORTERM": "truecolor"}, {}):
            with self.subTest(env=env), Session(env=env) as s:
                s.wait_for(TITLE)
                self.assertTrue(s.alternate_on())
                self.assertFalse(s.cursor_visible())
                lines = s.screen()
                self.assertEqual("╔" + "═" * 54 + "╗", lines[4][11:67])
                self.assertEqual(TITLE, lines[21][26:52])
                cells = s.cells()
                for row, col in ((4, 11), (10, 34), (21, 30), (0, 0), (24, 79)):
                    self.assertEqual((14, 4), (cells[row][col].fg, cells[row][col].bg), (row, col))

    def test_title_centred_in_a_larger_terminal(self):
        with Session(width=100, height=30) as s:
            s.wait_for(TITLE)
            lines = s.screen()
            self.assertEqual("╔" + "═" * 54 + "╗", lines[6][21:77])
            self.assertEqual(TITLE, lines[23][36:62])
            # The margin is erased in the border colour: red, as the screen.
            cells = s.cells()
            for row, col in ((0, 0), (1, 50), (15, 5), (15, 95), (29, 99)):
                self.assertEqual((" ", 4), (cells[row][col].ch, cells[row][col].bg), (row, col))

    def test_terminals_that_erase_and_repeat_show_the_same_cells(self):
        """Where TERM says the terminal erases in the current background and repeats, frames
        erase and repeat; the screens stay cell for cell those of a terminal that does not."""
        def screens(term):
            with Session(env={"COLORTERM": "truecolor"}, term=term) as s:
                shown = []
                s.wait_for(TITLE)
                shown.append(s.cells())
                s.key("Space")
                s.wait_for(DATA_PATH_PROMPT.rstrip())
                s.type("C:")
                s.wait_for(DATA_PATH_PROMPT + "C:")
                shown.append(s.cells())
                s.type("\\")
                s.key("Enter")
                s.wait_for(MENU)
                shown.append(s.cells())
                s.type("7")
                s.wait_exit()
                return shown, s.output()

        plain, output = screens("tmux-256color")  # neither bce nor rep
        self.assertIsNone(re.search(rb"\x1b\[\d*[XKb]|\x1b\[2J", output))
        # Blank runs are repeated where the terminal can, else erased.
        for term, blanks in (("xterm-256color", rb"\x1b\[\d+b"),
                             ("rxvt-unicode-256color", rb"\x1b\[\d+X")):
            with self.subTest(term=term):
                shown, output = screens(term)
                self.assertIsNotNone(re.search(rb"\x1b\[2J", output))
                self.assertIsNotNone(re.search(blanks, output))
                for k, (want, got) in enumerate(zip(plain, shown)):
                    self.assertEqual(want, got, "screen %d" % k)

    def test_too_small_shows_a_notice_then_the_screen_again(self):
        with Session() as s:
            s.wait_for(TITLE)
            s.resize(60, 20)
            s.wait_for("The terminal is 60x20; TALLYWICK needs 80x25.")
            s.resize(80, 25)
            lines = s.wait_for(TITLE)
            self.assertEqual("╔" + "═" * 54 + "╗", lines[4][11:67])

    def test_ctrl_c_at_the_too_small_notice_ends_at_once(self):
        with Session(height=24) as s:
            lines = s.wait_for("press Ctrl+C to quit.")
            self.assertEqual("The terminal is 80x24; TALLYWICK needs 80x25. Please enlarge the"
                             " window, or", lines[0].rstrip())
            s.key("C-c")
            self.assertEqual(130, s.wait_exit())
            assert_restored(self, s)
            self.assertNotIn(b"Hit any key", s.output())

    def test_terminating_signals_restore_the_terminal_then_end_the_program(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=sig.name), Session() as s:
                s.wait_for(TITLE)
                s.signal(sig)
                self.assertEqual(128 + sig, s.wait_exit())
                assert_restored(self, s)

    def test_fatal_signals_restore_then_end_the_program_by_that_signal(self):
        for sig in (signal.SIGSEGV, signal.SIGABRT):
            with self.subTest(signal=sig.name), Session() as s:
                s.wait_for(TITLE)
                s.signal(sig)
                self.assertEqual(128 + sig, s.wait_exit())
                assert_restored(self, s)

    def test_garbage_at_the_title_is_ignored(self):
        with Session() as s:
            s.wait_for(TITLE)
            s.send_bytes(b"\x1b[1;5\x1b[99~\xff\xfe\xc3\x1b\x1bO\x1b[[\x00\x7f\x03\x1a\r\x1b")
            s.key("Enter", "Escape", "F1", "C-c", "a")
            s.send_bytes(bytes(range(1, 256)).replace(b" ", b""))
            lines = s.wait_for(TITLE)
            self.assertTrue(s.running())
            self.assertEqual("╔" + "═" * 54 + "╗", lines[4][11:67])
            s.key("Space")
            s.wait_until(lambda lines: TITLE not in "\n".join(lines))

    def test_a_terminal_that_cannot_place_the_cursor_is_refused(self):
        for term, reason in (("dumb", "TERM=dumb"), ("", "TERM is not set"),
                             (NO_TERM, "TERM is not set")):
            with self.subTest(term=reason), Session(term=term) as s:
                self.assertEqual(1, s.wait_exit())
                text = s.text()
                self.assertIn("tallywick: ", text)
                self.assertIn(reason, text)
                self.assertEqual(1, sum("tallywick" in line for line in s.screen()))
                self.assertNotIn("\x1b", text)
                self.assertFalse(s.alternate_on())

    def test_linux_console_keys_colours_and_cursor(self):
        with Session(term="linux") as s:
            s.wait_for(TITLE)
            cells = s.cells()
            self.assertEqual((14, 4), (cells[4][11].fg, cells[4][11].bg))
            s.key("Space")
            s.wait_for(DATA_PATH_PROMPT.rstrip())
            s.type("xabc")
            # the console's Home, Delete, F1 (ignored), End, Left and Insert
            s.send_bytes(b"\x1b[1~\x1b[3~\x1b[[A\x1b[4~\x1b[D\x1b[2~")
            s.type("X")
            s.wait_for(DATA_PATH_PROMPT + "abXc")
            s.signal(signal.SIGTERM)
            s.wait_exit()
            out = s.output()
            self.assertNotIn(b"38;2;", out)  # its 16 colours
            self.assertIn(b"\x1b[?2c", out)  # the console's underline and half-block cursor
            self.assertIn(b"\x1b[?4c", out)
            self.assertNotIn(b" q", out)  # which would set its keyboard lights
            self.assertIn(b"\x1b[?0c", out[out.rindex(b"\x1b[?4c"):])

    def test_menu_choice_seven_ends_with_status_zero(self):
        with Session() as s:
            to_menu(s, s.cwd + "/")
            s.type("7")
            self.assertEqual(0, s.wait_exit())
            assert_restored(self, s)


if __name__ == "__main__":
    unittest.main()
