"""The README's screenshots come from the real program: the tool that makes them must keep
finding each screen and drawing its cells."""

import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BINARY = os.environ.get("TALLYWICK_BIN", str(ROOT / "build" / "tallywick"))
SVG = "{http://www.w3.org/2000/svg}"


class Screenshots(unittest.TestCase):
    def test_each_screen_is_drawn_from_its_cells(self):
        out = Path(tempfile.mkdtemp(prefix="twk-svg-"))
        subprocess.run([sys.executable, str(ROOT / "tools" / "screenshots.py"), BINARY, str(out)],
                       check=True, timeout=120, capture_output=True)
        expected = {"title": ("TALLYWICK", "#aa0000"), "menu": ("*** MENU ***", "#aa0000"),
                    "card-list": ("Credit Cards on File", "#aa0000"),
                    "card-detail": ("Is this the record Y/N:", "#aa0000")}
        for name, (text, fill) in expected.items():
            tree = ElementTree.parse(out / (name + ".svg"))
            # The glyphs in reading order, a blank wherever a cell is left out.
            placed = {(int(t.get("y")), int(t.get("x"))): t.text for t in tree.iter(SVG + "text")}
            rows = {}
            for (y, x), ch in sorted(placed.items()):
                line = rows.setdefault(y, [])
                line.extend(" " * (x // 10 - len(line)))
                line.append(ch)
            self.assertTrue(any(text in "".join(line) for line in rows.values()), name)
            self.assertIn(fill, {r.get("fill") for r in tree.iter(SVG + "rect")}, name)
            self.assertIn("#ffff55", {g.get("fill") for g in tree.iter(SVG + "g")}, name)
            # Box lines are drawn to the cells' edges: each vertical stroke of a box is one
            # unbroken line from its top corner to its bottom corner, as in a terminal.
            strokes = {}
            for path in tree.iter(SVG + "path"):
                for x, ya, x2, yb in re.findall(r"M([\d.]+) ([\d.]+)L([\d.]+) ([\d.]+)",
                                                path.get("d")):
                    if x == x2:
                        strokes.setdefault(float(x), []).append(sorted((float(ya), float(yb))))
            self.assertTrue(strokes, name)
            for x, spans in strokes.items():
                spans.sort()
                runs = [list(spans[0])]
                for top, bottom in spans[1:]:
                    if top <= runs[-1][1]:
                        runs[-1][1] = max(runs[-1][1], bottom)
                    else:
                        runs.append([top, bottom])
                self.assertEqual(len(runs), 1, "%s: a gap in the line at x=%g: %s" % (name, x, runs))


if __name__ == "__main__":
    unittest.main()
