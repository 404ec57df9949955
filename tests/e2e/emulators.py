"""Real terminal emulators under a private X server, each running the built program, driven by
X key events and looked at in screenshots.

    with XServer() as x, Emulator(x, "xterm", cwd, env) as e:
        e.wait_for("Press SpaceBar")      # the screen, replayed from what the program wrote
        e.key("space")                    # an X key event through XTEST (xdotool key)
        shot = e.shot("title")            # a screenshot, kept as a PNG under $TALLYWICK_SHOTS
        shot.pixel(x, y)                  # (r, g, b)

The program runs under strace, which records every write to its terminal and every size it
reads, so the screen can be replayed into a terminal model while the program keeps the
emulator's own terminal (its keys, its size, its answers). Nothing waits on a fixed sleep:
each wait polls for an observed state with a deadline.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
from vtscreen import VtScreen  # noqa: E402

import processes  # noqa: E402


class Unavailable(Exception):
    """The emulator (or the X server) cannot start here; the message says why."""


def _deb_version(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL).stdout.decode().strip()
    return out or "unknown"


class Kind:
    """One emulator: how to start it at a size (None: its own default), its window class."""

    def __init__(self, name, binary, package, window_class, argv):
        self.name, self.binary, self.package = name, binary, package
        self.window_class = window_class
        self._argv = argv

    def argv(self, script, cols, rows):
        return self._argv(script, cols, rows)

    def version(self):
        return "%s %s" % (self.package, _deb_version(self.package))


KINDS = {
    "xterm": Kind("xterm", "xterm", "xterm", "^XTerm$",
                  lambda s, c, r: ["xterm"] + (["-geometry", "%dx%d" % (c, r)] if c else [])
                  + ["-e", s]),
    "urxvt": Kind("urxvt", "urxvt", "rxvt-unicode", "^URxvt$",
                  lambda s, c, r: ["urxvt"] + (["-geometry", "%dx%d" % (c, r)] if c else [])
                  + ["-e", s]),
    "st": Kind("st", "st", "stterm", "^st-256color$",
               lambda s, c, r: ["st"] + (["-g", "%dx%d" % (c, r)] if c else []) + ["-e", s]),
    "kitty": Kind("kitty", "kitty", "kitty", "^kitty$",
                  lambda s, c, r: ["kitty", "--config", "NONE", "-o", "remember_window_size=no"]
                  + (["-o", "initial_window_width=%dc" % c, "-o", "initial_window_height=%dc" % r]
                     if c else []) + [s]),
    "alacritty": Kind("alacritty", "alacritty", "alacritty", "^Alacritty$",
                      lambda s, c, r: ["alacritty"]
                      + (["-o", "window.dimensions.columns=%d" % c,
                          "-o", "window.dimensions.lines=%d" % r] if c else []) + ["-e", s]),
    "sakura": Kind("sakura", "sakura", "sakura", "^Sakura$",
                   lambda s, c, r: ["sakura"] + (["-c", str(c), "-r", str(r)] if c else [])
                   + ["-e", s]),
}


class XServer:
    """A private Xvfb on a display number it picks itself (-displayfd), so runs never collide."""

    def __init__(self, width=1600, height=1200):
        missing = [t for t in ("Xvfb", "xdotool", "xwd", "convert") if not shutil.which(t)]
        if missing:
            raise Unavailable("%s not installed" % ", ".join(missing))
        read, write = os.pipe()
        self._proc = processes.start(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self._proc.poll() is not None:
                self.close()
                raise Unavailable("Xvfb did not start")
            chunk = os.read(read, 16)
            if not chunk:
                self.close()
                raise Unavailable("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

    def run(self, *args, check=True):
        result = subprocess.run(args, env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        if check and result.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(args), result.stderr.decode()))
        return result.stdout

    def close(self):
        _stop(self._proc)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def _stop(proc):
    """Ends `proc` and its process group: politely, then by force after 5 s."""
    processes.end(proc, grace=5.0)


# strace pads a short call with blanks before its result.
_WRITE = re.compile(rb'^write\(1, "((?:\\x[0-9a-f]{2})*)"(?:\.\.\.)?, \d+\) += (\d+)$')
_SIZE = re.compile(rb'^ioctl\(1, TIOCGWINSZ, \{ws_row=(\d+), ws_col=(\d+)')


class Shot:
    """A screenshot: `pixel(x, y)` is (r, g, b)."""

    def __init__(self, ppm):
        # P6 header: magic, width, height, maxval, separated by whitespace and # comments.
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos)
                continue
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        self.width, self.height = int(fields[1]), int(fields[2])
        self._data = ppm[pos + 1:]

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self._data[i:i + 3])

    def colours(self, x0, y0, x1, y1):
        """The set of colours in the box [x0, x1) x [y0, y1)."""
        found = set()
        for y in range(y0, y1):
            row = 3 * y * self.width
            for x in range(x0, x1):
                i = row + 3 * x
                found.add(tuple(self._data[i:i + 3]))
        return found


class Emulator:
    """`kind` (a key of KINDS) running the program in `cwd` with `env` added to the
    environment, at `cols` x `rows` (None: the emulator's default size)."""

    def __init__(self, x, kind, cwd, env=None, cols=80, rows=25, shots=None):
        self.x, self.kind = x, KINDS[kind]
        if not shutil.which(self.kind.binary):
            raise Unavailable("%s is not installed" % self.kind.binary)
        if not shutil.which("strace"):
            raise Unavailable("strace is not installed")
        traced = subprocess.run(["strace", "-qq", "-o", os.devnull, "true"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if traced.returncode != 0:
            raise Unavailable("strace cannot trace here: %s" % traced.stderr.decode().strip())
        binary = os.path.abspath(os.environ["TALLYWICK_BIN"])
        self.cwd = cwd
        self._dir = tempfile.mkdtemp(prefix="twk-emu-")
        self._log = os.path.join(self._dir, "trace")
        self._status = os.path.join(self._dir, "status")
        self._shots = shots
        script = os.path.join(self._dir, "run")
        with open(script, "w") as f:
            f.write("#!/bin/sh\ncd %s || exit 99\n"
                    "strace -qq -o %s -e trace=write,ioctl -e signal=none -xx -s 1048576 %s\n"
                    "status=$?\nstty size > %s.size\n"
                    "echo $status > %s.part && mv %s.part %s\n"
                    % (_q(cwd), _q(self._log), _q(binary), _q(self._status), _q(self._status),
                       _q(self._status), _q(self._status)))
        os.chmod(script, 0o700)
        environment = x.env()
        for name in ("COLORTERM", "TERM", "LC_ALL", "LC_CTYPE", "TMUX", "TALLYWICK_LPT1",
                     "TALLYWICK_LPT2", "TALLYWICK_LPT3"):
            environment.pop(name, None)
        environment.update(LANG="C.UTF-8", LIBGL_ALWAYS_SOFTWARE="1",
                           HOME=self._dir, XDG_CONFIG_HOME=os.path.join(self._dir, "config"),
                           XDG_CACHE_HOME=os.path.join(self._dir, "cache"),
                           XDG_RUNTIME_DIR=self._dir)
        environment.update(env or {})
        # A window of an emulator closed just before may still be listed for a moment.
        self._older = set(self._windows())
        self._proc = processes.start(self.kind.argv(script, cols, rows), env=environment,
                                      stdout=subprocess.DEVNULL,
                                      stderr=open(os.path.join(self._dir, "stderr"), "wb"),
                                      cwd=self._dir)
        self._model = None
        self._fed = 0
        self._pending = b""
        self.sizes = []  # every size the program read, in order
        self.written = bytearray()  # every byte the program wrote to the terminal
        self.window = self._find_window()
        geometry = self.x.run("xdotool", "getwindowgeometry", self.window).decode()
        self.window_size = tuple(int(v) for v in
                                 re.search(r"Geometry: (\d+)x(\d+)", geometry).groups())
        self.x.run("xdotool", "mousemove", "--window", self.window, "5", "5")
        self.x.run("xdotool", "windowfocus", "--sync", self.window, check=False)

    def _windows(self):
        return self.x.run("xdotool", "search", "--onlyvisible", "--class",
                          self.kind.window_class, check=False).decode().split()

    def _find_window(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self._proc.poll() is not None:
                raise Unavailable("%s ended at start: %s" % (self.kind.name, self.stderr()))
            new = [w for w in self._windows() if w not in self._older]
            if new:
                return new[0]
            time.sleep(0.05)
        raise Unavailable("%s opened no window in 20 s: %s" % (self.kind.name, self.stderr()))

    def stderr(self):
        try:
            with open(os.path.join(self._dir, "stderr"), "rb") as f:
                return f.read().decode(errors="replace").strip()[-500:]
        except OSError:
            return ""

    # --- what the program wrote ----------------------------------------------------------
    def _pump(self):
        try:
            with open(self._log, "rb") as f:
                f.seek(self._fed)
                data = f.read()
        except OSError:
            return
        self._fed += len(data)
        lines = (self._pending + data).split(b"\n")
        self._pending = lines.pop()  # a line strace is still writing
        for line in lines:
            size = _SIZE.match(line)
            if size:
                rows, cols = int(size.group(1)), int(size.group(2))
                self.sizes.append((cols, rows))
                if self._model is None:
                    self._model = VtScreen(cols, rows)
                elif (cols, rows) != (self._model.cols, self._model.rows):
                    self._model.resize(cols, rows)
                continue
            write = _WRITE.match(line)
            if write:
                if self._model is None:
                    self._model = VtScreen(80, 25)
                raw = bytes.fromhex(write.group(1).replace(b"\\x", b"").decode())
                raw = raw[:int(write.group(2))]
                self.written += raw
                self._model.feed(raw)

    def model(self):
        self._pump()
        return self._model or VtScreen(80, 25)

    def screen(self):
        return self.model().text().split("\n")

    def wait_until(self, predicate, what, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.screen()
            if predicate(lines):
                return lines
            if time.monotonic() > deadline or self.ended():
                raise AssertionError("%s: no %s; screen:\n%s" % (self.kind.name, what,
                                                                 "\n".join(lines)))
            time.sleep(0.02)

    def wait_for(self, text, timeout=10):
        return self.wait_until(lambda lines: any(text in line for line in lines), repr(text),
                               timeout)

    # --- keys, window, pixels ------------------------------------------------------------
    def key(self, *names):
        self.x.run("xdotool", "key", "--delay", "20", *names)

    def type(self, text):
        self.x.run("xdotool", "type", "--delay", "20", text)

    def resize_pixels(self, width, height):
        self.x.run("xdotool", "windowsize", self.window, str(width), str(height))

    def shot(self, name=None):
        xwd = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.x.env(),
                             stdout=subprocess.PIPE, check=True).stdout
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=xwd, stdout=subprocess.PIPE,
                             check=True).stdout
        if name and self._shots:
            os.makedirs(self._shots, exist_ok=True)
            subprocess.run(["convert", "ppm:-", os.path.join(
                self._shots, "%s-%s.png" % (self.kind.name, name))], input=ppm, check=True)
        return Shot(ppm)

    # --- the end -------------------------------------------------------------------------
    def ended(self):
        return os.path.exists(self._status)

    def wait_ended(self, seconds):
        """True once the program has ended, waiting at most `seconds`."""
        deadline = time.monotonic() + seconds
        while not self.ended():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True

    def wait_exit(self, timeout=10):
        deadline = time.monotonic() + timeout
        while not self.ended():
            if time.monotonic() > deadline:
                raise AssertionError("%s: the program did not end; screen:\n%s"
                                     % (self.kind.name, "\n".join(self.screen())))
            time.sleep(0.02)
        with open(self._status) as f:
            return int(f.read().strip())

    def size_after(self):
        """(cols, rows) of the terminal once the program has ended."""
        with open(self._status + ".size") as f:
            rows, cols = f.read().split()
        return int(cols), int(rows)

    def close(self):
        _stop(self._proc)
        shutil.rmtree(self._dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def _q(path):
    return "'" + path.replace("'", "'\\''") + "'"
