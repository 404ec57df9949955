"""Figures of the program on a real pty at 80x25, each beside its peer measured in the same run:

- frame bytes (TERM=xterm-256color, 16 colours): a full repaint of the title, the change from
  the title to the data-path prompt, and one typed character, against a python3 curses program
  (bench/curses_peer.py) painting the identical cells, taken from the program's own screens;
- start-up (spawn to the first screen), key to frame (a key written to the first byte of the
  frame that answers it), CPU while waiting for a key, and peak memory, against vim and less;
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

HERE = Path(__file__).resolve().parent
BINARY = os.environ.get("TALLYWICK_BIN", "build/tallywick")
IDLE_SECONDS = float(os.environ.get("TWK_IDLE_SECONDS", "5"))
ROUNDS = int(os.environ.get("TWK_BENCH_ROUNDS", "5"))
QUIET = 0.15  # seconds without output that end a frame's bytes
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


def environment(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "LC_ALL", "TMUX")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8")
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


def ratio(a, b):
    return "%.2fx" % (a / b) if b else "n/a"


def frame_bytes(work):
    """tallywick's bytes for three frames and the screens they make; then the curses peer's
    bytes for the same screens."""
    env = environment()
    twk = Pty([os.path.abspath(BINARY)], env, work)
    try:
        twk.until_text("Press SpaceBar to continue")
        twk.until_quiet(0.5)
        title = cells_of(twk.screen)
        os.kill(twk.pid, signal.SIGWINCH)  # same size: the whole screen again
        repaint, _ = twk.until_quiet()
        same = cells_of(twk.screen) == title
        before = len(twk.output)
        twk.send(b" ")
        twk.until_text("Enter Drive & Path for Data File:")
        twk.until_quiet()
        change = len(twk.output) - before
        prompt = cells_of(twk.screen)
        twk.send(b"C")
        typed_bytes, _ = twk.until_quiet()
        typed = cells_of(twk.screen)
    finally:
        twk.close()
    return {"repaint": len(repaint), "same": same, "change": change, "typed": len(typed_bytes),
            "screens": [title, prompt, typed]}


def peer_bytes(screens, work):
    path = os.path.join(work, "screens.json")
    with open(path, "w") as f:
        json.dump(screens, f)
    peer = Pty([sys.executable, str(HERE / "curses_peer.py"), path], environment(), work)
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
        figures["same"] = cells_of(peer.screen) == screens[2]
        peer.send(b"q")
    finally:
        peer.close()
    return figures


def report_bytes(work):
    twk = frame_bytes(work)
    peer = peer_bytes(twk["screens"], work)
    if not (twk["same"] and peer["same"]):
        print("(the repainted screens differ from the screens painted; bytes not comparable)")
    for name, what in (("repaint", "full 80x25 repaint of the title, 16 colours"),
                       ("change", "title -> data-path prompt"),
                       ("typed", "one typed character")):
        print("figure: %s: tallywick %d B, curses %d B (%s)"
              % (what, twk[name], peer[name], ratio(twk[name], peer[name])))


def startup(argv, text, env, work):
    """Seconds from spawn to `text` on the screen."""
    p = Pty(argv, env, work)
    try:
        return p.until_text(text) - p.started
    finally:
        p.close()


def latency(p, keys, count=40):
    """Milliseconds from writing a key to the first byte of the frame that answers it."""
    p.until_quiet(0.3)
    times = []
    for i in range(count):
        sent = time.monotonic()
        p.send(keys[i % len(keys)])
        data, arrived = p.read(1.0)
        if not data:
            break
        times.append((arrived - sent) * 1000)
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


def report_against_vim_and_less(work):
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

    starts = {name: [] for name in present}
    for _ in range(ROUNDS):  # interleaved, so that the machine's load falls on all alike
        for name, (argv, first) in present.items():
            starts[name].append(startup(argv, first, env, work) * 1000)

    keys = {"tallywick": [b"a", b"\x7f"], "vim": [b"a", b"\x7f"], "less": [b"j", b"k"]}
    lat, cpu, peak = {}, {}, {}
    for name, (argv, first) in present.items():
        p = Pty(argv, env, work)
        try:
            p.until_text(first)
            if name == "tallywick":
                p.until_text("Press SpaceBar to continue")
                p.until_quiet(0.3)
                p.send(b" ")
                p.until_text("Enter Drive & Path for Data File:")
            elif name == "vim":
                p.send(b"i")
            lat[name] = latency(p, keys[name])
            cpu[name] = idle_cpu(p)
            peak[name] = p.peak_kib()
        finally:
            p.close()

    def line(what, values, unit, fmt="%.2f"):
        twk = values["tallywick"]
        parts = ["tallywick " + fmt % twk + unit]
        for name in ("vim", "less"):
            if name in values:
                parts.append("%s %s%s (%s)" % (name, fmt % values[name], unit,
                                               ratio(twk, values[name])))
        print("figure: %s: %s" % (what, ", ".join(parts)))

    line("start-up, spawn to the first screen (median of %d)" % ROUNDS,
         {n: statistics.median(v) for n, v in starts.items()}, " ms", "%.1f")
    line("key to frame, median of %d keys" % len(lat["tallywick"]),
         {n: statistics.median(v) for n, v in lat.items() if v}, " ms", "%.3f")
    line("CPU used while waiting %g s for a key" % IDLE_SECONDS, cpu, " ms", "%.3f")
    line("peak memory", {n: v / 1024 for n, v in peak.items()}, " MB", "%.1f")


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
    print("figure: full 80x25 repaint of the title, 24-bit colour: tallywick %d B"
          % statistics.median(sizes))


def main():
    if not os.access(BINARY, os.X_OK):
        print("TALLYWICK_BIN not set or not executable; skipped")
        return
    work = tempfile.mkdtemp(prefix="twk-term-bench-")
    try:
        report_bytes(work)
        report_title(work)
        report_against_vim_and_less(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
