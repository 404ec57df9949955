"""The peer of the frame figures of make bench: a python3 curses program that paints the very
cells it is given, so that its bytes can stand beside tallywick's for the same screens.

    python3 bench/curses_peer.py SCREENS.json

SCREENS.json is a list of screens, each {"cells": 25 rows of 80 [glyph, fg, bg, blink] (PC
colour numbers), "cursor": [row, col] counted from 0 or null}. Each byte read from the keyboard
is one command: a digit k paints screen k and refreshes (curses sends what changed), "r"
repaints everything from a cleared screen (clearok), "q" ends. After each command (and once
ready) it writes DONE, which is not part of the frame.
"""

import curses
import json
import locale
import os
import sys

DONE = b"\x1b]7777;done\x07"  # an OSC that terminals ignore

# PC colour bits are blue-green-red; curses numbers the ANSI colours red-green-blue.
PC_TO_CURSES = [0, 4, 2, 6, 1, 5, 3, 7]


def curses_colour(pc):
    return PC_TO_CURSES[pc & 7] + (8 if pc >= 8 else 0)


def pair_number(fg, bg):
    return 1 + fg * 8 + bg


def attribute(fg, bg, blink):
    return curses.color_pair(pair_number(fg, bg)) | (curses.A_BLINK if blink else 0)


def paint(window, screen):
    for row, cells in enumerate(screen["cells"]):
        for col, (glyph, fg, bg, blink) in enumerate(cells):
            try:
                window.addstr(row, col, glyph, attribute(fg, bg, blink))
            except curses.error:  # the bottom-right cell: written, but the cursor cannot follow
                pass
    if screen["cursor"] is None:
        curses.curs_set(0)
    else:
        window.move(*screen["cursor"])
        curses.curs_set(1)


def main(window, screens):
    for fg in range(16):
        for bg in range(8):
            curses.init_pair(pair_number(fg, bg), curses_colour(fg), curses_colour(bg))
    # The window's background is the commonest cell of the first screen, as a program that
    # paints such a screen would set it; curses clears with it.
    counts = {}
    for cells in screens[0]["cells"]:
        for glyph, fg, bg, blink in cells:
            if glyph == " ":
                counts[(fg, bg, blink)] = counts.get((fg, bg, blink), 0) + 1
    if counts:
        window.bkgdset(" ", attribute(*max(counts, key=counts.get)))
    window.refresh()
    os.write(1, DONE)
    while True:
        key = window.getch()
        if key == ord("q"):
            return
        if key == ord("r"):
            window.clearok(True)
            window.refresh()
        elif ord("0") <= key <= ord("9") and key - ord("0") < len(screens):
            paint(window, screens[key - ord("0")])
            window.refresh()
        os.write(1, DONE)  # curses has written the frame by now


if __name__ == "__main__":
    locale.setlocale(locale.LC_ALL, "")
    with open(sys.argv[1]) as f:
        loaded = json.load(f)
    curses.wrapper(main, loaded)
