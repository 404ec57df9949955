"""The program in one real terminal emulator (the one named on the command line) under a
private X server: every key of the line editor and of the screens pressed as X key events and
checked through the data file and the screen; the title, menu, card list and card detail
screens checked in screenshots at cell centres; the emulator's default size; a resize while a
line is typed. Exits 77 (skipped) with the reason printed when the emulator cannot start here.

    python3 emulator_check.py xterm
"""

import json
import os
import shutil
import sys
import tempfile
import time
import unittest

from emulators import KINDS, Emulator, Unavailable, XServer
from menu_start import DATA_PATH_PROMPT, MENU, TITLE, card_line

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from vtscreen import ANSI_RGB  # noqa: E402

SKIPPED = 77

# The 16 colours of the emulators that do not show 24-bit colour, as measured in their windows
# (ANSI order: black, red, green, yellow, blue, magenta, cyan, white, then the bright ones).
XTERM_PALETTE = [0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
                 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF]
URXVT_PALETTE = [0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000CD, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
                 0x4D4D4D, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF]

# What each emulator does, as measured here with Debian 12's packages:
#   palette      None: the program shows the exact PC colours (24-bit); else the emulator's own
#   ctrl_enter   Ctrl+Enter reaches the program as a key of its own (else it sends Enter)
#   keypad_enter keypad Enter is Enter (alacritty sends a line feed, the byte of Ctrl+J, which
#                the program takes as Enter under TERM=alacritty)
#   lf_is_enter  a line feed is Enter (TERM=alacritty), so Ctrl+J cannot switch insert mode off
#   resizes      the emulator honours the request to resize its window to 80x25
EXPECTED = {
    "xterm": dict(palette=None, ctrl_enter=True, keypad_enter=True, resizes=False,
                  lf_is_enter=False),
    "urxvt": dict(palette=URXVT_PALETTE, ctrl_enter=False, keypad_enter=True, resizes=True,
                  lf_is_enter=False),
    "st": dict(palette=XTERM_PALETTE, ctrl_enter=False, keypad_enter=True, resizes=False,
               lf_is_enter=False),
    "kitty": dict(palette=None, ctrl_enter=True, keypad_enter=True, resizes=False,
                  lf_is_enter=False),
    "alacritty": dict(palette=None, ctrl_enter=False, keypad_enter=True, resizes=False,
                      lf_is_enter=True),
    "sakura": dict(palette=None, ctrl_enter=False, keypad_enter=True, resizes=False,
                   lf_is_enter=False),
}

CORNERS = "╔╗╚╝"
LINES = "═║"


def _rgb(value):
    return (value >> 16, (value >> 8) & 0xFF, value & 0xFF)


def _inked(colours, fg):
    """True when one of `colours` is the foreground `fg`, or within the shading an emulator
    that smooths its glyphs gives their pixels (st draws box lines from its font)."""
    return any(max(abs(a - b) for a, b in zip(c, fg)) <= 64 for c in colours)


class Grid:
    """Where the 80x25 cells stand in a screenshot: the box of the colour that fills most of
    it (the title screen's background)."""

    def __init__(self, shot, background, cols, rows):
        mid_y, mid_x = shot.height // 2, shot.width // 2
        xs = [x for x in range(shot.width) if shot.pixel(x, mid_y) == background]
        ys = [y for y in range(shot.height) if shot.pixel(mid_x, y) == background]
        if not xs or not ys:
            raise AssertionError("no background %s in the screenshot" % (background,))
        self.x0, self.y0 = xs[0], ys[0]
        width, height = xs[-1] + 1 - xs[0], ys[-1] + 1 - ys[0]
        self.cw, self.ch = width // cols, height // rows
        if self.cw * cols != width or self.ch * rows != height:
            raise AssertionError("the background box %dx%d is no grid of %dx%d cells"
                                 % (width, height, cols, rows))

    def box(self, row, col):
        x, y = self.x0 + col * self.cw, self.y0 + row * self.ch
        return x, y, x + self.cw, y + self.ch

    def centre(self, row, col):
        x0, y0, x1, y1 = self.box(row, col)
        return (x0 + x1) // 2, (y0 + y1) // 2


class EmulatorTest(unittest.TestCase):
    kind = None

    @classmethod
    def setUpClass(cls):
        cls.expected = EXPECTED[cls.kind]
        cls.shots = os.environ.get("TALLYWICK_SHOTS")
        cls.results = {"emulator": cls.kind, "version": KINDS[cls.kind].version()}
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()
        out = os.environ.get("TALLYWICK_EMULATOR_RESULTS")
        if out:
            os.makedirs(out, exist_ok=True)
            with open(os.path.join(out, cls.kind + ".json"), "w") as f:
                json.dump(cls.results, f, indent=1, sort_keys=True)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="twk-emu-data-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        # Eleven cards, so the card list pauses after its first page of ten.
        self.cards = b"".join(card_line("Card %02d" % n, account="40%02d" % n)
                              for n in range(1, 12))
        with open(self.data_file(), "wb") as f:
            f.write(self.cards)

    def data_file(self):
        return os.path.join(self.dir, "TWK.DAT")

    def start(self, cols=80, rows=25):
        e = Emulator(self.x, self.kind, self.dir, env={"TALLYWICK_DRIVE_A": self.dir},
                     cols=cols, rows=rows, shots=self.shots)
        self.addCleanup(e.close)
        return e

    # --- pixels --------------------------------------------------------------------------
    def shown(self, e, rgb):
        """The colour the emulator shows for one the program sent (the model's PC colour)."""
        palette = self.expected["palette"]
        if palette is None:
            return rgb
        return _rgb(palette[ANSI_RGB.index(rgb)])

    def check_pixels(self, e, name, grid=None):
        """Every blank cell's centre exactly in its background colour, every other character
        drawn, every box line cell with pixels of its foreground, every box corner drawn as a
        corner. Retries while the emulator has
        not yet drawn the frame; keeps the screenshot under $TALLYWICK_SHOTS."""
        model = e.model()
        deadline = time.monotonic() + 10
        failure = None
        while time.monotonic() < deadline:
            shot = e.shot()
            try:
                if grid is None:
                    grid = Grid(shot, self.shown(e, model.cell(0, 0).bg), model.cols, model.rows)
                self._check_cells(shot, grid, model)
                e.shot(name)
                return grid
            except AssertionError as problem:
                failure = problem
        raise AssertionError("%s, %s screen: %s" % (self.kind, name, failure))

    def _check_cells(self, shot, grid, model):
        corners = 0
        for row in range(model.rows):
            for col in range(model.cols):
                cell = model.cell(row, col)
                bg, fg = self.shown(None, cell.bg), self.shown(None, cell.fg)
                if cell.ch == " ":
                    got = shot.pixel(*grid.centre(row, col))
                    if got != bg:
                        raise AssertionError("cell %d,%d shows %s, not %s" % (row, col, got, bg))
                elif cell.ch in CORNERS + LINES:
                    x0, y0, x1, y1 = grid.box(row, col)
                    if not _inked(shot.colours(x0, y0, x1, y1), fg):
                        raise AssertionError("%s at %d,%d has no pixel of %s" % (cell.ch, row,
                                                                                col, fg))
                    if cell.ch in CORNERS:
                        self._check_corner(shot, grid, row, col, cell.ch, fg)
                        corners += 1
                elif shot.colours(*grid.box(row, col)) == {bg}:
                    raise AssertionError("%r at %d,%d is not drawn" % (cell.ch, row, col))
        if corners < 4:
            raise AssertionError("only %d box corners on the screen" % corners)

    def _check_corner(self, shot, grid, row, col, ch, fg):
        """A corner has its two arms (towards its open sides) and nothing in the quadrant
        they turn away from; a blank or a replacement glyph fails one of these."""
        x0, y0, x1, y1 = grid.box(row, col)
        cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
        right = ch in "╔╚"
        down = ch in "╔╗"
        qw, qh = max(grid.cw // 4, 1), max(grid.ch // 4, 1)
        arm_x = (cx + qw, x1) if right else (x0, cx - qw)
        arm_y = (cy + qh, y1) if down else (y0, cy - qh)
        horizontal = shot.colours(arm_x[0], cy - qh, arm_x[1], cy + qh + 1)
        vertical = shot.colours(cx - qw, arm_y[0], cx + qw + 1, arm_y[1])
        away_x = (x0, cx - qw) if right else (cx + qw + 1, x1)
        away_y = (y0, cy - qh) if down else (cy + qh + 1, y1)
        away = shot.colours(away_x[0], away_y[0], away_x[1], away_y[1])
        if not _inked(horizontal, fg) or not _inked(vertical, fg):
            raise AssertionError("%s at %d,%d lacks an arm" % (ch, row, col))
        if _inked(away, fg):
            raise AssertionError("%s at %d,%d has ink where a corner has none" % (ch, row, col))

    # --- screens -------------------------------------------------------------------------
    def prompt_line(self, e, prompt):
        for line in e.screen():
            if prompt in line:
                return line.split(prompt, 1)[1].strip()
        return None

    def wait_reply(self, e, prompt, reply):
        e.wait_until(lambda lines: self.prompt_line(e, prompt) == reply,
                     "%r after %r" % (reply, prompt))

    def test_keys_colours_and_a_resize_at_80x25(self):
        exp = self.expected
        e = self.start()
        e.wait_for(TITLE)
        grid = self.check_pixels(e, "title")
        self.assertEqual(exp["palette"] is None, b"38;2;" in e.written, "24-bit colour")
        self.results["colours"] = "24-bit" if exp["palette"] is None else "16"

        e.key("space")
        e.wait_for(DATA_PATH_PROMPT.rstrip())
        e.type("A:")
        e.key("Return")
        e.wait_for(MENU)
        self.check_pixels(e, "menu", grid)

        # Add one card; each field uses some of the editing keys.
        e.key("3")
        name = "Name of credit card:"
        e.wait_for(name)
        e.type("gold card")
        e.key("Home", "Up", "Delete", "End", "BackSpace", "ctrl+Left", "Insert")
        e.type("X")
        e.key("ctrl+Right", "Left", "Left", "ctrl+End")
        self.wait_reply(e, name, "old Xc")
        e.key("Return")

        account = "Account number:"
        e.wait_for(account)
        e.type("12345")
        self.wait_reply(e, account, "12345")
        e.key("Escape")
        self.wait_reply(e, account, "")  # a lone Esc, told from a sequence by its timeout
        e.type("987")
        e.key("Tab")
        e.type("6")
        e.key("Return")

        # Ctrl+Enter switches insert mode off; where the emulator sends Enter for it, Ctrl+J
        # (its equivalent) does.
        expiry = "Expiration date (EX. 1/84):"
        e.wait_for(expiry)
        e.type("1/9")
        # Insert mode off again: Ctrl+Enter, or Ctrl+J where it is a key of its own, or Ins.
        e.key("Home", "Insert", "ctrl+Return" if exp["ctrl_enter"]
              else "Insert" if exp["lf_is_enter"] else "ctrl+j")
        e.type("2")
        self.wait_reply(e, expiry, "2/9")
        e.key("Return")

        address = "Company P.O. or street address:"
        e.wait_for(address)
        e.type("PO Box 1")
        self.wait_reply(e, address, "PO Box 1")
        e.key("KP_Enter")
        if not exp["keypad_enter"]:
            e.type("2")  # keypad Enter was Ctrl+J: the reply is still being typed
            self.wait_reply(e, address, "PO Box 12")
            e.key("Return")

        city = "City State and Zip code (Do not use COMMA):"
        e.wait_for(city)
        e.type("Austin")
        self.wait_reply(e, city, "Austin")
        bells = e.model().bells
        # Down and Alt+A ring the bell and change nothing (xterm sends Alt as Esc only when
        # asked to: otherwise Alt+A would type an accented letter).
        e.key("Right", "Down", "alt+a")
        e.type("TX")
        self.wait_reply(e, city, "Austin TX")
        self.assertEqual(bells + 2, e.model().bells)
        e.key("Return")

        phone = "Telephone number:"
        e.wait_for(phone)
        e.key("KP_5", "KP_5", "KP_5", "KP_Subtract")
        self.wait_reply(e, phone, "555-")
        self.resize_while_typing(e, grid, phone, "555-")
        e.type("0100")
        e.key("Return")

        credit = "Credit line:"
        e.wait_for(credit)
        e.type("1500")
        self.wait_reply(e, credit, "1500")
        e.key("Return" if exp["ctrl_enter"] else "ctrl+Return")  # the latter is Enter there
        e.wait_for("Credit card annual fee:")
        e.key("KP_Decimal", "KP_5", "Return")
        e.wait_for("Is data correct (Y/N)")
        e.key("y")
        e.wait_until(lambda lines: any(line.startswith("Entry # : 2") for line in lines),
                     "the second entry")
        e.wait_for(name)
        e.type("END")
        e.key("Return")
        e.wait_for("Insert data disk - press enter")
        e.key("Return")
        e.wait_for(MENU)
        address_typed = "PO Box 1" if exp["keypad_enter"] else "PO Box 12"
        card = ('"old Xc","987     6","2/9","%s","Austin TX","555-0100",1500,.5\r\n'
                % address_typed).encode()
        with open(self.data_file(), "rb") as f:
            self.assertEqual(self.cards + card, f.read())

        # The card list by the keypad's 1: Enter at the pause, then again with Esc.
        for leave in ("Return", "Escape"):
            e.key("KP_1" if leave == "Return" else "1")
            e.wait_for("Send output to [S]creen or [P]rinter")
            e.key("s")
            e.wait_for("Insert data disk - press enter")
            e.key("Return")
            e.wait_for("Press ENTER to continue - ESCAPE key to exit")
            if leave == "Return":
                self.check_pixels(e, "card-list", grid)
                e.key("Return")
                e.wait_for("Account #")
                e.wait_until(lambda lines: "987     6" in "\n".join(lines), "the new card")
                e.wait_for("Press ENTER to continue.")
            e.key(leave)
            e.wait_for(MENU)

        # The new card found by the keypad's 2, its detail screen, Y to end the search.
        e.key("KP_2")
        e.wait_for("Enter credit card name:")
        e.type("old Xc")
        e.key("Return")
        e.wait_for("Is this the record Y/N:")
        e.wait_for("Account #: 987     6")
        self.check_pixels(e, "card-detail", grid)
        e.key("shift+y")
        e.wait_for(MENU)

        # Ctrl+C at a typed line ends the program.
        e.key("2")
        find = "Enter credit card name:"
        e.wait_for(find)
        e.type("ab")
        self.wait_reply(e, find, "ab")
        e.key("ctrl+c")
        e.wait_for("ab*Break*")
        self.end_after_break(e)
        self.results["keys"] = "all" if exp["ctrl_enter"] and exp["keypad_enter"] else (
            "all; Ctrl+Enter, Ctrl+J and keypad Enter are Enter" if exp["lf_is_enter"] else
            "all; Ctrl+Enter is Enter" if exp["keypad_enter"] else
            "all; Ctrl+Enter is Enter, keypad Enter is Ctrl+J")

    def end_after_break(self, e):
        e.wait_for("Hit any key to return to system")
        # Keys pressed during the report's short pause are dropped: press until it ends.
        for _ in range(50):
            e.key("space")
            if e.wait_ended(0.2):
                break
        self.assertEqual(130, e.wait_exit())

    def end_with_break(self, e):
        """From the title: Space, then Ctrl+C at the data path."""
        e.key("space")
        e.wait_for(DATA_PATH_PROMPT.rstrip())
        e.key("ctrl+c")
        self.end_after_break(e)

    def resize_while_typing(self, e, grid, prompt, typed):
        """Makes the window 100x30 cells and back; the typed reply stays, centred, then at the
        top-left again."""
        def where(lines):
            for row, line in enumerate(lines):
                if prompt in line and line.split(prompt, 1)[1].strip() == typed:
                    return row, line.index(prompt)
            return None

        row, col = where(e.screen())
        width, height = e.window_size
        e.resize_pixels(width + 20 * grid.cw, height + 5 * grid.ch)
        e.wait_until(lambda lines: (e.model().cols, e.model().rows) == (100, 30)
                     and where(lines) == (row + 2, col + 10), "the screen centred in 100x30")
        e.resize_pixels(width, height)
        e.wait_until(lambda lines: e.model().cols == 80 and e.model().rows == 25
                     and self.prompt_line(e, prompt) == typed, "the screen back at 80x25")

    def test_default_size(self):
        """Smaller than 80x25, the terminal is asked for 80x25; where the emulator honours
        that, the title shows at 80x25, elsewhere the notice naming both sizes."""
        e = self.start(cols=None, rows=None)
        e.wait_until(lambda lines: e.sizes, "a size read")
        cols, rows = e.sizes[0]
        small = cols < 80 or rows < 25
        if small:
            e.wait_until(lambda lines: b"\x1b[8;%d;%dt" % (max(rows, 25), max(cols, 80))
                         in e.written, "the request for 80x25")
        if not small:
            e.wait_for(TITLE)
            shown = "the screen" + (" centred" if (cols, rows) != (80, 25) else "")
        elif self.expected["resizes"]:
            e.wait_for(TITLE)
            self.assertEqual((80, 25), (e.model().cols, e.model().rows))
            self.end_with_break(e)
            self.assertEqual((cols, rows), e.size_after())  # given its own size back
            shown = "resized to 80x25 at the program's request, its size given back at the end"
        else:
            e.wait_for("TALLYWICK needs 80x25")
            e.wait_for("The terminal is %dx%d" % (cols, rows))
            shown = "the notice (the resize request is ignored)"
        self.results["default_size"] = "%dx%d: %s" % (cols, rows, shown)


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in KINDS:
        sys.exit("usage: emulator_check.py {%s}" % ",".join(KINDS))
    kind = sys.argv[1]
    EmulatorTest.kind = kind
    try:
        probe = XServer()
        try:
            with Emulator(probe, kind, tempfile.gettempdir(), cols=80, rows=25):
                pass
        finally:
            probe.close()
    except Unavailable as why:
        print("SKIPPED %s: %s" % (kind, why))
        sys.exit(SKIPPED)
    print("%s: %s" % (kind, KINDS[kind].version()))
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(EmulatorTest)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
