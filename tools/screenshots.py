#!/usr/bin/env python3
"""Makes the README's screenshots from the real program: drives build/tallywick through a
pseudo-terminal of 80x25, replays its output into a terminal model and writes each chosen
screen as an SVG of its cells.

    python3 tools/screenshots.py [build/tallywick] [docs/screenshots]
"""

import shutil
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from pty_program import PtyProgram  # noqa: E402

CELL_W, CELL_H, FONT = 10, 20, 16

SAMPLE_CARDS = [
    ("Gold Card", "4000 1234 5678 9010", "1/88", "P.O. Box 1200", "Wilmington DE 19850",
     "800-555-0101", "5000", "45"),
    ("Travel Plus", "3700 000000 00002", "6/87", "200 Vesey Street", "New York NY 10285",
     "800-555-0102", "12000", "55"),
    ("Fuel Card", "2222 3333 4444", "3/86", "P.O. Box 40", "Tulsa OK 74102", "918-555-0103",
     "800", "0"),
    ("Department Store", "60 1187 223", "9/89", "1 Main Street", "Minneapolis MN 55402",
     "612-555-0104", "1500", "0"),
    ("Silver Card", "5500 0000 0000 0004", "12/87", "P.O. Box 15", "Columbus OH 43218",
     "614-555-0105", "2500", "20"),
]


def data_file_bytes(cards):
    lines = []
    for card in cards:
        texts = ",".join('"%s"' % field for field in card[:6])
        lines.append("%s,%s,%s\r\n" % (texts, card[6], card[7]))
    return "".join(lines).encode("latin-1")


def _hex(rgb):
    return "#%02x%02x%02x" % rgb


def _escape(ch):
    return {"&": "&amp;", "<": "&lt;", ">": "&gt;"}.get(ch, ch)


# The box-drawing characters drawn as lines, so that they reach the cell's edges and join their
# neighbours as in a terminal (a font's glyph is shorter than the 20-pixel cell): the weight of
# each arm, up, down, left, right (1 single, 2 double).
BOX_ARMS = {
    "─": (0, 0, 1, 1), "│": (1, 1, 0, 0), "┌": (0, 1, 0, 1), "┐": (0, 1, 1, 0),
    "└": (1, 0, 0, 1), "┘": (1, 0, 1, 0), "├": (1, 1, 0, 1), "┤": (1, 1, 1, 0),
    "┬": (0, 1, 1, 1), "┴": (1, 0, 1, 1), "┼": (1, 1, 1, 1),
    "═": (0, 0, 2, 2), "║": (2, 2, 0, 0), "╔": (0, 2, 0, 2), "╗": (0, 2, 2, 0),
    "╚": (2, 0, 0, 2), "╝": (2, 0, 2, 0), "╠": (2, 2, 0, 2), "╣": (2, 2, 2, 0),
    "╦": (0, 2, 2, 2), "╩": (2, 0, 2, 2), "╬": (2, 2, 2, 2),
}
GAP = 2  # half the distance between the two strokes of a double line


def reach(near, straight, far):
    """How far past the cell's centre a stroke of a double arm goes: back to the near stroke of
    a double arm across it, to the centre when the line goes straight on (or ends there), or on
    round the corner to the far stroke of a double arm on the other side."""
    if near == 2:
        return -GAP
    if straight or far != 2:
        return 0
    return GAP


def box_path(ch, x0, y0):
    """The SVG path of box-drawing character `ch` in the cell whose top-left corner is x0, y0."""
    up, down, left, right = BOX_ARMS[ch]
    cx, cy = x0 + CELL_W / 2, y0 + CELL_H / 2
    x1, y1 = x0 + CELL_W, y0 + CELL_H
    segments = []
    if up == 1:
        segments.append((cx, y0, cx, cy))
    if down == 1:
        segments.append((cx, cy, cx, y1))
    if left == 1:
        segments.append((x0, cy, cx, cy))
    if right == 1:
        segments.append((cx, cy, x1, cy))
    if up == 2:
        segments.append((cx - GAP, y0, cx - GAP, cy + reach(left, down, right)))
        segments.append((cx + GAP, y0, cx + GAP, cy + reach(right, down, left)))
    if down == 2:
        segments.append((cx - GAP, y1, cx - GAP, cy - reach(left, up, right)))
        segments.append((cx + GAP, y1, cx + GAP, cy - reach(right, up, left)))
    if left == 2:
        segments.append((x0, cy - GAP, cx + reach(up, right, down), cy - GAP))
        segments.append((x0, cy + GAP, cx + reach(down, right, up), cy + GAP))
    if right == 2:
        segments.append((x1, cy - GAP, cx - reach(up, left, down), cy - GAP))
        segments.append((x1, cy + GAP, cx - reach(down, left, up), cy + GAP))
    return "".join("M%g %gL%g %g" % segment for segment in segments)


def to_svg(screen, title):
    width, height = screen.cols * CELL_W, screen.rows * CELL_H
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
           % (width, height, width, height),
           "<title>%s</title>" % _escape(title),
           '<rect width="100%" height="100%" fill="#000000"/>']
    for r in range(screen.rows):
        c = 0
        while c < screen.cols:  # background runs
            bg = screen.cell(r, c).bg
            start = c
            while c < screen.cols and screen.cell(r, c).bg == bg:
                c += 1
            if bg != (0, 0, 0):
                out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                           % (start * CELL_W, r * CELL_H, (c - start) * CELL_W, CELL_H, _hex(bg)))
    out.append('<g font-family="DejaVu Sans Mono, Consolas, monospace" font-size="%d">' % FONT)
    for r in range(screen.rows):
        c = 0
        while c < screen.cols:  # text runs of one colour
            fg = screen.cell(r, c).fg
            start = c
            while c < screen.cols and screen.cell(r, c).fg == fg:
                c += 1
            glyphs = ['<text x="%d" y="%d">%s</text>' % (k * CELL_W, r * CELL_H + CELL_H - 5,
                                                       _escape(screen.cell(r, k).ch))
                      for k in range(start, c)
                      if screen.cell(r, k).ch != " " and screen.cell(r, k).ch not in BOX_ARMS]
            if glyphs:  # each glyph at its own cell, whatever the font's advance
                out.append('<g fill="%s">%s</g>' % (_hex(fg), "".join(glyphs)))
            lines = "".join(box_path(screen.cell(r, k).ch, k * CELL_W, r * CELL_H)
                            for k in range(start, c) if screen.cell(r, k).ch in BOX_ARMS)
            if lines:
                out.append('<path fill="none" stroke="%s" stroke-width="1.5" '
                           'stroke-linecap="square" d="%s"/>' % (_hex(fg), lines))
    out.append("</g></svg>")
    return "\n".join(out) + "\n"


def main():
    root = Path(__file__).resolve().parent.parent
    binary = sys.argv[1] if len(sys.argv) > 1 else str(root / "build" / "tallywick")
    outdir = Path(sys.argv[2] if len(sys.argv) > 2 else root / "docs" / "screenshots")
    outdir.mkdir(parents=True, exist_ok=True)
    work = tempfile.mkdtemp(prefix="twk-shots-")
    cards = SAMPLE_CARDS * 3  # fifteen cards: a full page and a pause box
    (Path(work) / "TWK.DAT").write_bytes(data_file_bytes(cards[:12]))
    program = PtyProgram(binary, work)
    shots = []

    def shot(name, title):
        (outdir / (name + ".svg")).write_text(to_svg(program.screen, title), encoding="utf-8")
        shots.append(name)

    try:
        program.wait_for("Press SpaceBar to continue")
        shot("title", "The title screen")
        program.start_at_menu(work + "/")
        shot("menu", "The main menu")
        program.list_on_screen()
        shot("card-list", "The card list, first page")
        program.send("\x1b")
        program.wait_for("*** MENU ***")
        program.send("2")
        program.wait_for("Enter credit card name:")
        program.send("Gold Card\r")
        program.wait_for("Is this the record Y/N:")
        shot("card-detail", "A card's detail screen")
        program.send("Y")
        program.wait_for("*** MENU ***")
        program.send("7")
        program.pump(0.5)
    finally:
        program.close()
        shutil.rmtree(work, ignore_errors=True)
    print("wrote " + ", ".join(str(outdir / (s + ".svg")) for s in shots))


if __name__ == "__main__":
    main()
