"""The floor of a frame's bytes: the shortest drawing of a whole 80x25 screen of 16-colour cells
that this painter finds, the yardstick beside which make bench sets the program's repaint.

The floor starts from a terminal in an unknown state, as a repaint does, and uses every
shortening the terminal's terminfo entry offers:
- a clear of the whole screen in each colour a blank of the screen has (only where the entry
  says `bce`; otherwise every cell is painted), the cheapest kept;
- cells that the clear leaves right are skipped by the cheapest move: cursor forward, a
  carriage return and line feed, the pending wrap after a row's last column, an absolute
  position, or painting the skipped blanks when that is shorter;
- SGR changes carry only what differs (or a reset and the lot, when shorter); bright colours
  are 90-97;
- a run of one glyph is repeated by `rep` where the entry has it;
- glyphs are UTF-8; a blank matches on its background alone (its foreground and blink show
  nothing).
Cursor visibility and modes are left out: a repaint needs no change of them. The bytes are
returned, so that the bench can replay them and check that they draw the screen.
"""

import subprocess

PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
COLS, ROWS = 80, 25


def capabilities(term):
    """`bce` and `rep` of a terminfo entry, as infocmp prints them."""
    out = subprocess.run(["infocmp", "-1", term], capture_output=True, text=True).stdout
    names = {line.strip().rstrip(",").split("=")[0] for line in out.splitlines()}
    return {"bce": "bce" in names, "rep": "rep" in names}


def fg_code(pc):
    return (90 if pc >= 8 else 30) + PC_TO_ANSI[pc & 7]


def sgr(current, wanted):
    """The shortest SGR from attributes `current` (None: unknown) to `wanted` (fg, bg, blink);
    b"" when nothing changes."""
    fg, bg, blink = wanted
    full = ["0", str(fg_code(fg)), str(40 + PC_TO_ANSI[bg])] + (["5"] if blink else [])
    options = [full]
    if current is None:
        options.append([str(fg_code(fg)), str(40 + PC_TO_ANSI[bg]), "5" if blink else "25"])
    else:
        diff = []
        if current[0] != fg:
            diff.append(str(fg_code(fg)))
        if current[1] != bg:
            diff.append(str(40 + PC_TO_ANSI[bg]))
        if current[2] != blink:
            diff.append("5" if blink else "25")
        if not diff:
            return b""
        options.append(diff)
    best = min(options, key=lambda p: len(";".join(p)))
    return b"\x1b[" + ";".join(best).encode() + b"m"


def forward(n):
    return b"" if n == 0 else b"\x1b[C" if n == 1 else b"\x1b[%dC" % n


def move(cursor, target):
    """The shortest bytes from cursor (row, col, pending wrap) or None to target (row, col)."""
    row, col = target
    cup = b"\x1b[" + (b"%d;%d" % (row + 1, col + 1) if col else
                      (b"%d" % (row + 1) if row else b"")) + b"H"
    if cursor is None:
        return cup
    r, c, pending = cursor
    if pending and (r + 1, 0) == target:  # the next glyph lands there of itself
        return b""
    if not pending and (r, c) == target:
        return b""
    options = [cup]
    if r == row and not pending:
        options.append(forward(col - c) if col > c else b"\b" * (c - col))
    down = row - r
    if 0 <= down <= 3 and (down or col < c or pending):
        options.append(b"\r" + b"\n" * down + forward(col))
    if 0 < down <= 3 and not pending and col >= c:
        options.append(b"\n" * down + forward(col - c))
    return min(options, key=len)


def glyph(ch):
    return ch.encode("utf-8")


def matches(a, b):
    """Cells (glyph, fg, bg, blink) that look the same."""
    if a[0] == " " and b[0] == " ":
        return a[2] == b[2]
    return tuple(a) == tuple(b)


def paint(cells, cursor, caps, clear):
    """The bytes that draw `cells` after a clear in attributes `clear` (None: no clear)."""
    out = bytearray()
    attr = None
    pos = None  # (row, col, pending wrap)
    if clear is not None:
        out += sgr(None, clear) + b"\x1b[2J"
        attr = clear
    blank = [" ", clear[0], clear[1], clear[2]] if clear is not None else None
    for r in range(ROWS):
        row = cells[r]
        needed = [blank is None or not matches(row[c], blank) for c in range(COLS)]
        c = 0
        while c < COLS:
            if not needed[c]:
                c += 1
                continue
            # a gap behind the cursor on this row: skip it, or paint it when that is shorter
            if pos is not None and pos[0] == r and not pos[2] and pos[1] < c:
                gap = range(pos[1], c)
                filled, fattr = bytearray(), attr
                for k in gap:
                    want = (row[k][1], row[k][2], row[k][3])
                    if row[k][0] == " " and fattr is not None and fattr[1] == row[k][2]:
                        want = fattr
                    filled += sgr(fattr, want) + glyph(row[k][0])
                    fattr = want
                if len(filled) < len(move(pos, (r, c))):
                    out += filled
                    attr, pos = fattr, (r, c, False)
            out += move(pos, (r, c))
            # a run of one glyph in one look
            k = c
            want = (row[c][1], row[c][2], row[c][3])
            if row[c][0] == " " and attr is not None and attr[1] == row[c][2]:
                want = attr
            while k + 1 < COLS and needed[k + 1] and matches(row[k + 1], [row[c][0], *want]) \
                    and (row[c][0] == " " or tuple(row[k + 1][1:]) == want):
                k += 1
            n = k - c + 1
            out += sgr(attr, want)
            attr = want
            one = glyph(row[c][0])
            plain = one * n
            if caps.get("rep") and n > 1:
                repeated = one + b"\x1b[%db" % (n - 1)
                if len(repeated) < len(plain):
                    plain = repeated
            out += plain
            c = k + 1
            pos = (r, COLS - 1, True) if c == COLS else (r, c, False)
    if cursor is not None:
        out += move(pos, tuple(cursor))
    return bytes(out)


def floor(screen, caps):
    """The shortest drawing of `screen` ({"cells", "cursor"}) that the painter finds."""
    cells, cursor = screen["cells"], screen["cursor"]
    clears = [None]
    if caps.get("bce"):
        clears += sorted({(row[c][1], row[c][2], row[c][3]) for row in cells for c in range(COLS)
                          if row[c][0] == " "})
    return min((paint(cells, cursor, caps, clear) for clear in clears), key=len)
