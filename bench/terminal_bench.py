"""Figures of the program on a real pty at 80x25, each beside its peer measured in the same run:

- frame bytes under TERM=xterm-256color and tmux-256color (16 colours): a full repaint of the
  title and of the main menu, the change from the title to the data-path prompt, and one typed
  character, against a python3 curses program (bench/curses_peer.py) painting the identical
  cells taken from the program's own screens, and against the floor of bench/frame_floor.py
  (the fewest bytes its painter needs for the screen, replayed here to check that they draw it);
- start-up (spawn to the first screen, less a floor: a program that prints one byte, spawned in
  the same loop), key to frame (a key written to the first byte of the frame that answers it;
  the programs take turns key by key), CPU while waiting for a key, and peak memory, against
  vim and less;
- the title reveal: start to the arrival of its last frame.

The pty answers the device-attributes request as a terminal does. Prints figures only; nothing
passes or fails."""

import json
import os
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import time
from pathlib import Path

import fcntl
import termios

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
from vtscreen import ANSI_RGB, VtScreen  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
import frame_floor  # noqa: E402
from measure import goal, load, spread  # noqa: E402

HERE = Path(__file__).resolve().parent
BINARY = os.environ.get("TALLYWICK_BIN", "build/tallywick")
IDLE_SECONDS = float(os.environ.get("TWK_IDLE_SECONDS", "5"))
ROUNDS = int(os.environ.get("TWK_BENCH_ROUNDS", "5"))
START_ROUNDS = int(os.environ.get("TWK_BENCH_START_ROUNDS", "21"))
KEYS = int(os.environ.get("TWK_BENCH_KEYS", "600"))
TERMS = ("xterm-256color", "tmux-256color")
REPAINT_GOAL, CHANGE_GOAL = 1.10, 1.0  # times the floor; times curses
QUIET = 0.15  # seconds without output that end a frame's bytes
BURST_GAP = 0.004  # seconds between chunks that part two frames (the frame clock is 16 ms)
# ANSI order in ANSI_RGB; PC colour number c has the RGB of ANSI_RGB[PC_TO_ANSI[c]].
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]
PC_OF_RGB = {ANSI_RGB[PC_TO_ANSI[pc]]: pc for pc in range(16)}
DEVICE_ATTRIBUTES = b"\x1b[c"


class Pty:
    """A program on a pseudo-terminal of 80x25 whose output is replayed into a VtScreen, with
    the arrival time of every chunk of output."""

    def __init__(self, argv, env, cwd):
        self.screen = VtScreen(80, 25)
        self.started = time.monotonic()
        self.pid, self.fd = os.forkpty()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                os.chdir(cwd)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        self.tail = b""
        self.output = bytearray()  # everything written so far
        self.last_arrival = None  # when the latest output arrived
        self.arrivals = []  # when each chunk of output arrived

    def read(self, timeout):
        """One chunk of output within `timeout` seconds (b"" when none): (bytes, arrival)."""
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not ready:
            return b"", None
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return b"", None
        arrived = time.monotonic()
        self.output += data
        self.last_arrival = arrived
        self.arrivals.append(arrived)
        # A terminal answers the device-attributes request (the program asks it at start).
        if DEVICE_ATTRIBUTES in self.tail[-2:] + data:
            os.write(self.fd, b"\x1b[?62;22c")
        self.tail = data[-3:]
        self.screen.feed(data)
        return data, arrived

    def until_quiet(self, quiet=QUIET, limit=10.0):
        """Output until `quiet` seconds pass without any: (bytes, arrival of the last chunk)."""
        out, last = b"", None
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            data, arrived = self.read(quiet)
            if not data:
                break
            out += data
            last = arrived
        return out, last

    def until_text(self, text, limit=10.0):
        """Reads until `text` is on the screen; the arrival time of the chunk that put it there."""
        deadline = time.monotonic() + limit
        while text not in self.screen.text():
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("%r not on screen:\n%s" % (text, self.screen.text()))
            data, arrived = self.read(left)
            if data and text in self.screen.text():
                return arrived
        return time.monotonic()

    def send(self, data):
        os.write(self.fd, data)

    def cpu_seconds(self):
        with open("/proc/%d/schedstat" % self.pid) as f:
            return int(f.read().split()[0]) / 1e9

    def peak_kib(self):
        with open("/proc/%d/status" % self.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        os.close(self.fd)


def environment(term="xterm-256color", **extra):
    env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "LC_ALL", "TMUX")}
    env.update(TERM=term, LANG="C.UTF-8")
    env.update(extra)
    return env


def cells_of(screen):
    """The screen as the curses peer paints it: PC colours, the cursor where it shows."""
    rows = []
    for r in range(25):
        row = []
        for c in range(80):
            cell = screen.cell(r, c)
            row.append([cell.ch, PC_OF_RGB[cell.fg], PC_OF_RGB[cell.bg] & 7, cell.blink])
        rows.append(row)
    cursor = [screen.row, screen.col] if screen.cursor_visible else None
    return {"cells": rows, "cursor": cursor}


def looks_same(a, b):
    """Screens whose cells look alike (a blank's foreground shows nothing) and whose cursors
    agree."""
    return a["cursor"] == b["cursor"] and all(
        frame_floor.matches(x, y) for ra, rb in zip(a["cells"], b["cells"]) for x, y in zip(ra, rb))


def ratio(a, b):
    return "%.2fx" % (a / b) if b else "n/a"


def repainted(twk):
    """The bytes of a full repaint of the screen shown (SIGWINCH at the same size) and whether
    it gave the same screen."""
    before = cells_of(twk.screen)
    os.kill(twk.pid, signal.SIGWINCH)
    repaint, _ = twk.until_quiet()
    return len(repaint), looks_same(cells_of(twk.screen), before), before


def frame_bytes(work, term):
    """tallywick's bytes for its frames under `term` and the screens they make."""
    env = environment(term, TALLYWICK_DRIVE_A=work)
    twk = Pty([os.path.abspath(BINARY)], env, work)
    try:
        twk.until_text("Press SpaceBar to continue")
        twk.until_quiet(0.5)
        repaint, same, title = repainted(twk)
        before, chunks = len(twk.output), len(twk.arrivals)
        twk.send(b" ")
        twk.until_text("Enter Drive & Path for Data File:")
        twk.until_quiet()
        change = len(twk.output) - before
        arrived = twk.arrivals[chunks:]
        bursts = 1 + sum(1 for a, b in zip(arrived, arrived[1:]) if b - a > BURST_GAP)
        prompt = cells_of(twk.screen)
        twk.send(b"C")
        typed_bytes, _ = twk.until_quiet()
        typed = cells_of(twk.screen)
        twk.send(b"\x7fA:\r")
        twk.until_text("*** MENU ***")
        twk.until_quiet(0.5)
        menu_repaint, menu_same, menu = repainted(twk)
    finally:
        twk.close()
    return {"repaint": repaint, "same": same and menu_same, "change": change, "bursts": bursts,
            "typed": len(typed_bytes), "menu": menu_repaint,
            "screens": [title, prompt, typed], "menu_screen": menu}


def peer_bytes(screens, work, term):
    path = os.path.join(work, "screens.json")
    with open(path, "w") as f:
        json.dump(screens, f)
    peer = Pty([sys.executable, str(HERE / "curses_peer.py"), path], environment(term), work)
    done = b"\x1b]7777;done\x07"  # the peer's mark after each command

    def until_done():
        start = len(peer.output)
        deadline = time.monotonic() + 10
        while done not in peer.output[start:] and time.monotonic() < deadline:
            peer.read(deadline - time.monotonic())
        return len(peer.output) - start - len(done)

    try:
        until_done()
        figures = {}
        for key, name in ((b"0", None), (b"r", "repaint"), (b"1", "change"), (b"2", "typed")):
            peer.send(key)
            written = until_done()
            if name:
                figures[name] = written
        figures["same"] = looks_same(cells_of(peer.screen), screens[2])
        peer.send(b"q")
    finally:
        peer.close()
    return figures


def floor_bytes(screen, term):
    """The floor's bytes for `screen` under `term`, replayed onto a screen of other cells to
    check that they draw it; None when they do not."""
    drawn = frame_floor.floor(screen, frame_floor.capabilities(term))
    check = VtScreen(80, 25)
    check.feed(b"\x1b[35;46;5m" + b"\x1b[2J" + b"\x1b[H" + b"#" * 2000)  # no cell left right
    check.feed(drawn)
    got = cells_of(check)
    if screen["cursor"] is None:
        got["cursor"] = None  # the floor leaves visibility alone
    return len(drawn) if looks_same(got, screen) else None


def report_bytes(work):
    for term in TERMS:
        twk = frame_bytes(work, term)
        peer = peer_bytes(twk["screens"], work, term)
        if not (twk["same"] and peer["same"]):
            print("(%s: the repainted screens differ from the screens painted; bytes not "
                  "comparable)" % term)
        floors = {"repaint": floor_bytes(twk["screens"][0], term),
                  "menu": floor_bytes(twk["menu_screen"], term)}
        for name, what in (("repaint", "full 80x25 repaint of the title"),
                           ("menu", "full 80x25 repaint of the main menu")):
            low = floors[name]
            parts = ["tallywick %d B" % twk[name]]
            if name in peer:
                parts.append("curses %d B (%s)" % (peer[name], ratio(twk[name], peer[name])))
            if low is None:
                parts.append("(the floor's bytes did not draw the screen: no floor)")
            else:
                parts.append("floor %d B (%s); %s" % (low, ratio(twk[name], low),
                                                      goal(twk[name] / low, REPAINT_GOAL)))
            print("figure: %s, %s: %s" % (what, term, ", ".join(parts)))
        print("figure: title -> data-path prompt, %s: tallywick %d B in %d burst(s) of output, "
              "curses %d B (%s); %s"
              % (term, twk["change"], twk["bursts"], peer["change"],
                 ratio(twk["change"], peer["change"]),
                 goal(twk["change"] / peer["change"], CHANGE_GOAL)))
        print("figure: one typed character, %s: tallywick %d B, curses %d B (%s); goal 1 B: %s"
              % (term, twk["typed"], peer["typed"], ratio(twk["typed"], peer["typed"]),
                 "met" if twk["typed"] <= 1 else "NOT met"), flush=True)


def startup(argv, text, env, work):
    """Seconds from spawn to `text` on the screen."""
    p = Pty(argv, env, work)
    try:
        return p.until_text(text) - p.started
    finally:
        p.close()


def latencies(programs, keys, count):
    """Milliseconds from writing a key to the first byte of the frame that answers it, for
    each of `programs` (name: Pty), which take turns key by key so that the machine's load
    falls on all alike."""
    for p in programs.values():
        p.until_quiet(0.3)
    times = {name: [] for name in programs}
    for i in range(count):
        for name, p in programs.items():
            key = keys[name][i % len(keys[name])]
            sent = time.monotonic()
            p.send(key)
            data, arrived = p.read(1.0)
            if data:
                times[name].append((arrived - sent) * 1000)
            p.until_quiet(0.02)
    return times


def idle_cpu(p):
    """Milliseconds of CPU used over IDLE_SECONDS of waiting for a key."""
    p.until_quiet(0.3)
    before = p.cpu_seconds()
    deadline = time.monotonic() + IDLE_SECONDS
    while time.monotonic() < deadline:
        p.read(deadline - time.monotonic())
    return (p.cpu_seconds() - before) * 1000


def report_against_vim_and_less(work, reveal_ms):
    text = os.path.join(work, "lines.txt")
    with open(text, "w") as f:
        for k in range(2000):
            f.write("line %04d of a plain text file for the peers to show\n" % k)
    env = environment()
    peers = {
        "tallywick": ([os.path.abspath(BINARY)], "\u2554"),
        "vim": (["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", text], "line 0000"),
        "less": (["less", text], "line 0000"),
    }
    present = {name: peer for name, peer in peers.items()
               if name == "tallywick" or shutil.which(peer[0][0])}
    for name in set(peers) - set(present):
        print("(%s is not installed: its figures are left out)" % name)

    # The fork floor: spawn on a pty to the first byte of a program that writes one, in the
    # same loop, taken off each start of its round.
    fork_floor = (["printf", "x"], "x")
    starts = {name: [] for name in present}
    floors = []
    for _ in range(START_ROUNDS):  # interleaved, so that the machine's load falls on all alike
        floor = startup(*fork_floor, env, work) * 1000
        floors.append(floor)
        for name, (argv, first) in present.items():
            starts[name].append(startup(argv, first, env, work) * 1000 - floor)

    keys = {"tallywick": [b"a", b"\x7f"], "vim": [b"a", b"\x7f"], "less": [b"j", b"k"]}
    cpu, peak, programs = {}, {}, {}
    try:
        for name, (argv, first) in present.items():
            p = programs[name] = Pty(argv, env, work)
            p.until_text(first)
            if name == "tallywick":
                p.until_text("Press SpaceBar to continue")
                p.until_quiet(0.3)
                p.send(b" ")
                p.until_text("Enter Drive & Path for Data File:")
            elif name == "vim":
                p.send(b"i")
        lat = latencies(programs, keys, KEYS)
        for name, p in programs.items():
            cpu[name] = idle_cpu(p)
            peak[name] = p.peak_kib()
    finally:
        for p in programs.values():
            p.close()

    def line(what, values, unit, fmt="%.2f", note=""):
        twk = values["tallywick"]
        parts = ["tallywick " + fmt % twk + unit]
        for name in ("vim", "less"):
            if name in values:
                parts.append("%s %s%s (%s)" % (name, fmt % values[name], unit,
                                               ratio(twk, values[name])))
        print("figure: %s: %s%s" % (what, ", ".join(parts), note))

    line("start-up, spawn to the first screen less the fork floor (median of %d rounds, "
         "programs taking turns)" % START_ROUNDS,
         {n: statistics.median(v) for n, v in starts.items()}, " ms", "%.2f",
         "; fork floor (printf x) %s; tallywick's first frame opens a title that takes %.0f ms "
         "to finish" % (spread(floors, "%.2f", " ms"), reveal_ms))
    line("key to frame, median of %d keys each, programs taking turns key by key"
         % min(len(v) for v in lat.values()),
         {n: statistics.median(v) for n, v in lat.items() if v}, " ms", "%.3f",
         "; tallywick's 90th percentile %.3f ms; %s"
         % (statistics.quantiles(lat["tallywick"], n=10)[-1], load()))
    line("CPU used while waiting %g s for a key" % IDLE_SECONDS, cpu, " ms", "%.3f")
    line("peak memory on screen", {n: v / 1024 for n, v in peak.items()}, " MB", "%.1f")


def report_title(work):
    """Start to the arrival of the title reveal's last frame (the 24-bit colour path)."""
    times, firsts, sizes = [], [], []
    for _ in range(ROUNDS):
        p = Pty([os.path.abspath(BINARY)], environment(COLORTERM="truecolor"), work)
        try:
            p.until_text("\u2554")
            firsts.append((time.monotonic() - p.started) * 1000)
            p.until_text("Press SpaceBar to continue")
            p.until_quiet(0.5)  # any frame after it still counts
            times.append((p.last_arrival - p.started) * 1000)
            os.kill(p.pid, signal.SIGWINCH)
            repaint, _ = p.until_quiet()
            sizes.append(len(repaint))
        finally:
            p.close()
    print("figure: title reveal, start to its last frame: %.0f ms (median of %d; first frame "
          "after %.0f ms)" % (statistics.median(times), ROUNDS, statistics.median(firsts)))
    return statistics.median(times)
    print("figure: full 80x25 repaint of the title, 24-bit colour: tallywick %d B"
          % statistics.median(sizes))


def main():
    if not os.access(BINARY, os.X_OK):
        print("TALLYWICK_BIN not set or not executable; skipped")
        return
    work = tempfile.mkdtemp(prefix="twk-term-bench-")
    try:
        print("(%s)" % load())
        report_bytes(work)
        reveal = report_title(work)
        report_against_vim_and_less(work, reveal)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
