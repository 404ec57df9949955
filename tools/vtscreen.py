"""A small terminal model: enough of xterm to replay what tallywick writes, cell by cell.

Feed it the bytes a program wrote to its terminal; read back each cell's character and its
foreground and background colours as RGB. Erasing fills with the current background, as
terminals with background-colour erase do (and tmux does), so a cleared red screen stays red
here.

The terminal of the end-to-end tests, the benchmarks and the tools: lenient, as a real one is.
The unit tests and fuzzers check the renderer's bytes with the strict model of
tests/support/terminal_model.h, which says why there are two.
"""

# The PC palette that the 16 ANSI colour numbers stand for (ANSI order: black, red, green,
# yellow, blue, magenta, cyan, white, then the bright ones).
ANSI_RGB = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
DEFAULT_FG = ANSI_RGB[7]
DEFAULT_BG = ANSI_RGB[0]


def _xterm256(n):
    if n < 16:
        return ANSI_RGB[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[n // 36], steps[(n // 6) % 6], steps[n % 6])
    level = 8 + 10 * (n - 232)
    return (level, level, level)


class Cell:
    __slots__ = ("ch", "fg", "bg", "blink", "bold")

    def __init__(self, ch=" ", fg=DEFAULT_FG, bg=DEFAULT_BG, blink=False, bold=False):
        self.ch, self.fg, self.bg, self.blink, self.bold = ch, fg, bg, blink, bold


class VtScreen:
    """`default_fg` and `default_bg` stand for the terminal's own colours (None, say, to tell
    them apart from a colour that was set)."""

    def __init__(self, cols=80, rows=25, default_fg=DEFAULT_FG, default_bg=DEFAULT_BG):
        self.cols, self.rows = cols, rows
        self.default_fg, self.default_bg = default_fg, default_bg
        self.row = self.col = 0
        self.fg, self.bg = default_fg, default_bg
        self.blink = self.bold = self.reverse = False
        self.autowrap = True
        self.cursor_visible = True
        self.cursor_shape = 0
        self.bells = 0
        self.alternate = False
        self._saved = None  # the normal screen and its cursor while the alternate one shows
        self._pending = b""
        self._grid = self._blank_grid()

    def _blank_grid(self):
        return [[self._blank() for _ in range(self.cols)] for _ in range(self.rows)]

    def _blank(self):
        fg, bg = (self.bg, self.fg) if self.reverse else (self.fg, self.bg)
        return Cell(" ", fg, bg, False)

    def cell(self, row, col):
        """The cell at 0-based row and column."""
        return self._grid[row][col]

    def text(self):
        return "\n".join("".join(c.ch for c in line) for line in self._grid)

    def resize(self, cols, rows):
        """The terminal's new size: rows and columns are cut or added at the bottom and right."""
        for line in self._grid:
            del line[cols:]
            line.extend(self._blank() for _ in range(cols - len(line)))
        del self._grid[rows:]
        self._grid.extend([self._blank() for _ in range(cols)] for _ in range(rows - len(self._grid)))
        self.cols, self.rows = cols, rows
        self.row, self.col = min(self.row, rows - 1), min(self.col, cols - 1)
        self._saved = None

    def feed(self, data: bytes):
        data = self._pending + data
        self._pending = b""
        i, n = 0, len(data)
        while i < n:
            b = data[i]
            if b == 0x1B:
                end = self._escape(data, i)
                if end is None:
                    self._pending = data[i:]
                    return
                i = end
            elif b < 0x20 or b == 0x7F:
                self._control(b)
                i += 1
            else:
                length = 1 if b < 0x80 else 2 if b >= 0xC0 and b < 0xE0 else 3 if b < 0xF0 else 4
                if i + length > n:
                    self._pending = data[i:]
                    return
                self._put(data[i:i + length].decode("utf-8", "replace"))
                i += length

    def _control(self, b):
        if b == 7:
            self.bells += 1
        elif b == 8:
            self.col = max(self.col - 1, 0)
        elif b == 10:
            self._line_feed()
        elif b == 13:
            self.col = 0

    def _line_feed(self):
        if self.row == self.rows - 1:
            self._grid.pop(0)
            self._grid.append([self._blank() for _ in range(self.cols)])
        else:
            self.row += 1

    def _put(self, ch):
        if self.col >= self.cols:
            if self.autowrap:
                self.col = 0
                self._line_feed()
            else:  # the last column is written again
                self.col = self.cols - 1
        fg, bg = (self.bg, self.fg) if self.reverse else (self.fg, self.bg)
        self._grid[self.row][self.col] = Cell(ch, fg, bg, self.blink, self.bold)
        self.col += 1

    def _escape(self, data, i):
        """Handles the escape sequence at data[i]; returns the index after it, or None when
        the sequence is not complete yet."""
        if i + 1 >= len(data):
            return None
        kind = data[i + 1]
        if kind == ord("["):
            j = i + 2
            while j < len(data) and not (0x40 <= data[j] <= 0x7E):
                j += 1
            if j >= len(data):
                return None
            self._csi(data[i + 2:j].decode("latin-1"), chr(data[j]))
            return j + 1
        if kind in (ord("]"), ord("P"), ord("_"), ord("^")):
            j = i + 2
            while j < len(data):
                if data[j] == 7:
                    return j + 1
                if data[j] == 0x1B and j + 1 < len(data) and data[j + 1] == ord("\\"):
                    return j + 2
                j += 1
            return None
        if kind in (ord("("), ord(")"), ord("#")):
            return i + 3 if i + 2 < len(data) else None
        return i + 2

    def _csi(self, params, final):
        if params[:1] in ("<", "=", ">"):  # private settings (key modes and the like), no cells
            return
        private = params.startswith("?")
        body = params.lstrip("?<=>").rstrip(" !\"$'")
        args = [int(a) if a.isdigit() else 0 for a in body.split(";")] if body else []

        def arg(k, default=1):
            return args[k] if len(args) > k and args[k] else default

        if private:
            on = final == "h"
            for a in args:
                if a == 25:
                    self.cursor_visible = on
                elif a == 7:
                    self.autowrap = on
                elif a in (47, 1047, 1049) and on != self.alternate:
                    self.alternate = on
                    if on:
                        self._saved = (self._grid, self.row, self.col)
                        self._grid = self._blank_grid()
                    elif self._saved:
                        self._grid, row, col = self._saved
                        if a == 1049:
                            self.row, self.col = row, col
                        self._saved = None
                    else:
                        self._grid = self._blank_grid()
            return
        if params.endswith(" ") and final == "q":
            self.cursor_shape = arg(0, 0)
        elif final in "Hf":
            self.row = min(arg(0), self.rows) - 1
            self.col = min(arg(1), self.cols) - 1
        elif final == "A":
            self.row = max(self.row - arg(0), 0)
        elif final == "B":
            self.row = min(self.row + arg(0), self.rows - 1)
        elif final == "C":
            self.col = min(self.col + arg(0), self.cols - 1)
        elif final == "D":
            self.col = max(self.col - arg(0), 0)
        elif final == "G":
            self.col = min(arg(0), self.cols) - 1
        elif final == "d":
            self.row = min(arg(0), self.rows) - 1
        elif final == "J":
            self._erase_display(arg(0, 0))
        elif final == "K":
            self._erase_line(arg(0, 0))
        elif final == "X":
            for c in range(self.col, min(self.col + arg(0), self.cols)):
                self._grid[self.row][c] = self._blank()
        elif final == "b" and self.col > 0:
            last = self._grid[self.row][self.col - 1].ch
            for _ in range(arg(0)):
                self._put(last)
        elif final == "m":
            self._sgr(args or [0])

    def _erase_line(self, mode):
        span = {0: range(self.col, self.cols), 1: range(0, self.col + 1)}.get(mode, range(self.cols))
        for c in span:
            if c < self.cols:
                self._grid[self.row][c] = self._blank()

    def _erase_display(self, mode):
        if mode == 0:
            self._erase_line(0)
            rows = range(self.row + 1, self.rows)
        elif mode == 1:
            self._erase_line(1)
            rows = range(0, self.row)
        else:
            rows = range(self.rows)
        for r in rows:
            self._grid[r] = [self._blank() for _ in range(self.cols)]

    def _sgr(self, args):
        k = 0
        while k < len(args):
            a = args[k]
            if a == 0:
                self.fg, self.bg = self.default_fg, self.default_bg
                self.blink = self.bold = self.reverse = False
            elif a == 1:
                self.bold = True
            elif a == 22:
                self.bold = False
            elif a == 5:
                self.blink = True
            elif a == 25:
                self.blink = False
            elif a == 7:
                self.reverse = True
            elif a == 27:
                self.reverse = False
            elif 30 <= a <= 37:
                self.fg = ANSI_RGB[a - 30]
            elif 90 <= a <= 97:
                self.fg = ANSI_RGB[a - 90 + 8]
            elif 40 <= a <= 47:
                self.bg = ANSI_RGB[a - 40]
            elif 100 <= a <= 107:
                self.bg = ANSI_RGB[a - 100 + 8]
            elif a == 39:
                self.fg = self.default_fg
            elif a == 49:
                self.bg = self.default_bg
            elif a in (38, 48) and k + 1 < len(args):
                if args[k + 1] == 5 and k + 2 < len(args):
                    colour, k = _xterm256(args[k + 2]), k + 2
                elif args[k + 1] == 2 and k + 4 < len(args):
                    colour, k = tuple(args[k + 2:k + 5]), k + 4
                else:
                    colour = None
                if colour is not None:
                    if a == 38:
                        self.fg = colour
                    else:
                        self.bg = colour
            k += 1
