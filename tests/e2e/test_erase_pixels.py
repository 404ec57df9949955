"""Erasing in a real emulator: xterm (whose own background is white) shows every blank cell that
frames erase in 24-bit colour (the whole screen cleared, rows erased to their end) exactly in
the colour it was erased with: the margin of a larger window and the title in red, the
data-path screen in black."""

import shutil
import tempfile
import time
import unittest

from emulator_check import Grid
from emulators import Emulator, Unavailable, XServer
from menu_start import DATA_PATH_PROMPT, TITLE

RED = (0xAA, 0x00, 0x00)


class ErasePixelsTest(unittest.TestCase):
    def start(self, cols, rows):
        work = tempfile.mkdtemp(prefix="twk-erase-")
        self.addCleanup(shutil.rmtree, work, True)
        try:
            x = XServer()
            self.addCleanup(x.close)
            e = Emulator(x, "xterm", work, cols=cols, rows=rows)
        except Unavailable as why:
            self.skipTest(str(why))
        self.addCleanup(e.close)
        return e

    def blanks_show_their_background(self, e, grid):
        """Every blank cell's centre in the background the program gave it, once xterm has
        drawn the frame; the last difference otherwise."""
        deadline = time.monotonic() + 10
        while True:
            model, shot = e.model(), e.shot()
            wrong = None
            for row in range(model.rows):
                for col in range(model.cols):
                    cell = model.cell(row, col)
                    if cell.ch == " " and shot.pixel(*grid.centre(row, col)) != cell.bg:
                        wrong = (row, col, shot.pixel(*grid.centre(row, col)), cell.bg)
            if wrong is None:
                return
            if time.monotonic() > deadline:
                self.fail("cell %d,%d shows %s, not %s" % wrong)
            time.sleep(0.05)

    def test_erased_cells_show_the_24_bit_background_they_were_erased_with(self):
        e = self.start(100, 30)
        e.wait_for(TITLE)
        # xterm reported direct colour, and the screen was cleared in red, not written over.
        self.assertRegex(bytes(e.written), rb"48;2;170;0;0[;\d]*m\x1b\[H\x1b\[2J")
        grid = Grid(e.shot(), RED, 100, 30)
        self.assertEqual(RED, e.model().cell(0, 0).bg)  # the margin
        self.blanks_show_their_background(e, grid)
        e.key("space")
        e.wait_for(DATA_PATH_PROMPT.rstrip())
        self.assertEqual((0, 0, 0), e.model().cell(0, 0).bg)
        self.blanks_show_their_background(e, grid)


if __name__ == "__main__":
    unittest.main()
