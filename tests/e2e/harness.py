"""Drives the built program in a detached tmux session, for the end-to-end tests.

Usage:

    from harness import Session

    with Session(env={"TALLYWICK_LPT1": lpt}) as s:   # starts $TALLYWICK_BIN at 80x25
        s.wait_for("Press the Space bar")             # screen text, or AssertionError
        s.key("Space")                                # a named tmux key
        s.type("C:\\\\")                              # literal text
        s.key("Enter")
        print(s.screen())                             # 25 lines of text
        cell = s.cells()[4][11]                       # row 5, column 12 (0-based lists)
        assert cell.ch == "\u2554" and cell.fg == 14 and cell.bg == 4
        assert s.wait_exit() == 0                     # the program's exit status

Session(env=None, cwd=None, width=80, height=25, term=None, args=(), prefix=())
    Starts the binary named by TALLYWICK_BIN (with `args`, behind the `prefix` command words,
    such as a limit's, that exec it) in its own tmux server (private socket), with a
    fresh temporary working directory unless `cwd` is given (`s.cwd`). `env` adds to or, with
    a value None, removes from the environment; LANG defaults to C.UTF-8 and COLORTERM is unset
    unless given (set COLORTERM=truecolor for the 24-bit colour path). `term` replaces the TERM
    that tmux gives the program (NO_TERM: none at all).
s.type(text)            send literal text.
s.key(*names)           send named keys: Enter, Escape, Space, Tab, BSpace, Up, Down, Left,
                        Right, Home, End, PPage, NPage, IC, DC, F1..F12, C-c, C-Left, M-x ...
s.send_bytes(data)      send raw bytes (bytes or str) to the program, e.g. escape sequences.
s.screen()              the pane's text: a list of `height` strings, trailing blanks removed.
s.text()                the same joined by newlines.
s.wait_for(text, timeout=5)      wait until `text` is on the screen; returns the screen
                                 lines; raises AssertionError showing the screen on timeout.
s.wait_until(pred, timeout=5)    wait until pred(screen_lines) is true; same return/raise.
s.cells()               the pane with colours: `height` rows of `width` Cell(ch, fg, bg,
                        blink, bold). fg/bg are PC colour numbers 0-15 when the colour is one
                        of the PC palette (24-bit) or an ANSI colour, None for the default
                        colour, else "#rrggbb". Erased cells keep the background they were
                        erased with: the colours come from the program's output, recorded
                        from the pane and replayed into a terminal model (tmux's capture-pane
                        drops the colour of erased cells), once its text matches the pane's.
s.output()              every byte the program has written to its terminal so far.
s.alternate_on()        True while the program's terminal is in the alternate screen.
s.cursor_visible()      True while the pane's cursor is shown.
s.wait_idle(timeout=10) wait until the program has read every key sent and sleeps waiting for
                        the next: what the keys did is on the screen (or nothing is).
s.input_queued()        bytes sent to the program that it has not read yet.
s.tty_modes()           (before, after): `stty -g` before the program started and after it
                        ended (after is None while it runs, and set once wait_exit returns).
assert_restored(test, s)
                        after the program ended: asserts the terminal modes are as before it
                        started, the alternate screen left and the cursor shown.
s.pid()                 the program's process id (for sending signals).
s.signal(sig)           send a signal to the program.
s.resize(width, height) resize the pane's window.
s.wait_exit(timeout=5)  wait for the program to end; returns its exit status, 128 + n when
                        signal n ended it (the pane stays, so screen() shows what was left
                        on the normal screen).
s.running()             True while the program runs.
s.kill()                end the tmux server (done on leaving the `with` block).
"""

import array
import collections
import errno
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import uuid
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
from vtscreen import VtScreen  # noqa: E402

import processes  # noqa: E402

Cell = collections.namedtuple("Cell", "ch fg bg blink bold")

# Session(term=NO_TERM) starts the program with TERM removed from its environment.
NO_TERM = object()

# The PC palette as the 24-bit colours the program sends.
PC_RGB = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]

class Session:
    def __init__(self, env=None, cwd=None, width=80, height=25, term=None, args=(), prefix=()):
        binary = os.environ.get("TALLYWICK_BIN")
        if not binary:
            raise RuntimeError("TALLYWICK_BIN is not set")
        self.binary = os.path.abspath(binary)
        self._server_pid = self._pane_pid = None
        self.width, self.height = width, height
        self._own_cwd = cwd is None
        self.cwd = cwd or tempfile.mkdtemp(prefix="twk-e2e-")
        self.socket = "twk-" + uuid.uuid4().hex[:12]
        # No status line, so the pane is the whole window.
        fd, self._conf = tempfile.mkstemp(prefix="twk-tmux-", suffix=".conf")
        with os.fdopen(fd, "w") as conf:
            conf.write("set-option -g status off\n")
            if term:  # the pane's TERM (tmux sets it from this, whatever the environment says)
                conf.write("set-option -g default-terminal %s\n" % term)
        full_env = dict(os.environ)
        for name in ("TMUX", "TMUX_PANE", "COLORTERM"):
            full_env.pop(name, None)
        full_env.setdefault("LANG", "C.UTF-8")
        full_env.pop("LC_ALL", None)
        for name, value in (env or {}).items():
            if value is None:
                full_env.pop(name, None)
            else:
                full_env[name] = value
        self._env = full_env
        # The pane outlives the program: a shell records its exit status, then sleeps, so the
        # screen stays as the program left it (tmux's own dead-pane handling can lose the last
        # output and paints a notice over it).
        self._status_file = os.path.join(tempfile.mkdtemp(prefix="twk-status-"), "status")
        modes = self._status_file + ".stty"
        # The program starts only once its output is being recorded (see cells()).
        self._output_file = self._status_file + ".out"
        go = self._status_file + ".go"
        os.mkfifo(go)
        # tmux sets the pane's TERM itself, so another one is given on the command line.
        run = " ".join(_quote(word) for word in [*prefix, self.binary, *args])
        if term is NO_TERM:
            run = "env -u TERM " + run
        elif term is not None:
            run = "env TERM=%s %s" % (_quote(term), run)
        # The modes after are recorded before the status, so they are there once it has ended.
        command = (": < %s; stty -g > %s; %s; status=$?; stty -g >> %s; echo $status > %s; "
                   "exec sleep 100000") % (_quote(go), _quote(modes), run, _quote(modes),
                                           _quote(self._status_file))
        args = ["new-session", "-d", "-x", str(width), "-y", str(height), "-c", self.cwd,
                "-s", "main"]
        for name in ("LANG", "LC_CTYPE", "COLORTERM") + tuple((env or {}).keys()):
            if name in full_env:
                args += ["-e", "%s=%s" % (name, full_env[name])]
        try:
            self._tmux(*args, command)
            self._server_pid = int(self._display("#{pid}"))
            self._pane_pid = int(self._display("#{pane_pid}"))
            self._tmux("pipe-pane", "-O", "-t", "main", "exec cat > " + _quote(self._output_file))
            _release(go)
            self._pid = self._program_pid(self._pane_pid)
        except BaseException:
            self.kill()
            raise
        self._model = VtScreen(width, height, default_fg=None, default_bg=None)
        self._fed = 0
        self._resizes = []  # (output offset, width, height) in the order they happened

    def _program_pid(self, shell_pid):
        """The pane shell's child that runs the binary (not the stty before it)."""
        deadline = time.monotonic() + 5
        path = "/proc/%d/task/%d/children" % (shell_pid, shell_pid)
        while time.monotonic() < deadline:
            if not self.running():
                return None  # it has ended already (e.g. refused the terminal at once)
            try:
                with open(path) as f:
                    children = [int(pid) for pid in f.read().split()]
            except OSError:
                children = []
            for pid in children:
                try:
                    with open("/proc/%d/cmdline" % pid, "rb") as f:
                        argv0 = f.read().split(b"\0")[0].decode(errors="replace")
                except OSError:
                    continue
                if argv0 == self.binary:
                    return pid
            time.sleep(0.01)
        raise RuntimeError("the program did not start")

    # --- tmux plumbing -------------------------------------------------------------------
    def _tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", self._conf, *args],
                                env=self._env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if check and result.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (args[0], result.stderr.decode(errors="replace")))
        return result.stdout.decode("utf-8", errors="replace")

    def _display(self, fmt):
        return self._tmux("display-message", "-p", "-t", "main", fmt).strip()

    # --- input ---------------------------------------------------------------------------
    def type(self, text):
        if text:
            self._tmux("send-keys", "-t", "main", "-l", text)

    def key(self, *names):
        for name in names:
            self._tmux("send-keys", "-t", "main", name)

    def send_bytes(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8")
        hexes = ["%02x" % b for b in data]
        if hexes:
            self._tmux("send-keys", "-t", "main", "-H", *hexes)

    # --- output --------------------------------------------------------------------------
    def screen(self):
        text = self._tmux("capture-pane", "-p", "-t", "main")
        lines = [line.rstrip() for line in text.split("\n")[: self.height]]
        return lines + [""] * (self.height - len(lines))

    def text(self):
        return "\n".join(self.screen())

    def wait_until(self, predicate, timeout=5.0):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.screen()
            if predicate(lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError("timed out; screen:\n" + "\n".join(lines))
            time.sleep(0.03)

    def wait_for(self, text, timeout=5.0):
        try:
            return self.wait_until(lambda lines: text in "\n".join(lines), timeout)
        except AssertionError as e:
            raise AssertionError("%r not shown: %s" % (text, e)) from None

    def output(self):
        try:
            with open(self._output_file, "rb") as f:
                return f.read()
        except FileNotFoundError:  # the recording has not started yet
            return b""

    def _replay(self):
        """The terminal model fed with the output recorded so far; the text of its rows."""
        data = self.output()
        for offset, width, height in self._resizes:
            if self._fed < offset <= len(data):
                self._model.feed(data[self._fed:offset])
                self._fed = offset
                self._model.resize(width, height)
        self._model.feed(data[self._fed:])
        self._fed = len(data)
        return [line.rstrip() for line in self._model.text().split("\n")]

    def _caught_up(self, timeout):
        """Waits until the replayed output shows the pane's text; returns the screen lines of
        both, and whether they agree."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.screen()
            replayed = self._replay()
            if replayed == lines or time.monotonic() > deadline:
                return lines, replayed, replayed == lines
            time.sleep(0.02)

    def cells(self):
        # The pipe to the recording lags the pane by a moment.
        lines, replayed, agree = self._caught_up(3.0)
        if not agree:
            raise AssertionError("the replayed output does not show the pane's text; pane:\n%s"
                                 "\nreplayed:\n%s" % ("\n".join(lines), "\n".join(replayed)))
        return [[Cell(c.ch, _pc_colour(c.fg), _pc_colour(c.bg), c.blink, c.bold)
                 for c in (self._model.cell(row, col) for col in range(self.width))]
                for row in range(self.height)]

    def alternate_on(self):
        return self._display("#{alternate_on}") == "1"

    def cursor_visible(self):
        return self._display("#{cursor_flag}") == "1"

    def input_queued(self):
        return self._tty_queues()[0]

    def _tty_queues(self):
        """(bytes sent to the program it has not read, bytes it wrote that tmux has not)."""
        fd = os.open(self._display("#{pane_tty}"), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            queued = []
            for request in (termios.FIONREAD, termios.TIOCOUTQ):
                count = array.array("i", [0])
                fcntl.ioctl(fd, request, count)
                queued.append(count[0])
            return queued
        finally:
            os.close(fd)

    def wait_idle(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while any(self._tty_queues()) or not processes.asleep_waiting(self._pid):
            if time.monotonic() > deadline:
                raise AssertionError("program still busy; screen:\n" + self.text())
            time.sleep(0.01)

    def tty_modes(self):
        """(before, after): `stty -g` of the pane's terminal before the program started and
        after it ended (after is None while it runs)."""
        with open(self._status_file + ".stty") as f:
            lines = f.read().split("\n")
        after = lines[1] if len(lines) > 1 and lines[1] else None
        return lines[0], after

    # --- process -------------------------------------------------------------------------
    def pid(self):
        return self._pid

    def signal(self, sig):
        os.kill(self._pid, sig)

    def resize(self, width, height):
        self._caught_up(1.0)  # what was drawn at the old size is replayed at the old size
        self._resizes.append((len(self.output()), width, height))
        self._tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    def running(self):
        return not os.path.exists(self._status_file) or os.path.getsize(self._status_file) == 0

    def wait_exit(self, timeout=5.0):
        deadline = time.monotonic() + timeout
        while self.running():
            if time.monotonic() > deadline:
                raise AssertionError("program still running; screen:\n" + self.text())
            time.sleep(0.03)
        with open(self._status_file) as f:
            return int(f.read().strip())

    def kill(self):
        self._tmux("kill-server", check=False)
        # Whatever outlived the hang-up: the pane's processes (print commands in groups of
        # their own among them) and a server that did not go.
        if self._pane_pid:
            processes.end_session(self._pane_pid)
            self._pane_pid = None
        if self._server_pid:
            try:
                with open("/proc/%d/comm" % self._server_pid) as f:
                    if f.read().startswith("tmux"):
                        os.kill(self._server_pid, signal.SIGKILL)
            except (OSError, ProcessLookupError):
                pass
            self._server_pid = None
        if os.path.exists(self._conf):
            os.unlink(self._conf)
        shutil.rmtree(os.path.dirname(self._status_file), ignore_errors=True)
        if self._own_cwd:
            shutil.rmtree(self.cwd, ignore_errors=True)
            self._own_cwd = False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        return False


def _quote(path):
    return "'" + path.replace("'", "'\\''") + "'"


def _release(fifo, timeout=5.0):
    """Lets the pane's shell, blocked opening `fifo` for reading, go on."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
            return
        except OSError as e:  # ENXIO: no reader yet
            if e.errno != errno.ENXIO or time.monotonic() > deadline:
                raise RuntimeError("the pane's shell did not start: %s" % e) from None
        time.sleep(0.005)


def _pc_colour(rgb):
    """A replayed colour as a PC colour number, None for the terminal's default."""
    if rgb is None:
        return None
    value = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]
    return PC_RGB.index(value) if value in PC_RGB else "#%06x" % value


def assert_restored(test, s):
    """Asserts, once the program has ended, that it handed the terminal back as it found it."""
    deadline = time.monotonic() + 2
    before, after = s.tty_modes()
    while after is None and time.monotonic() < deadline:  # written just after the status
        time.sleep(0.02)
        before, after = s.tty_modes()
    test.assertEqual(before, after)
    test.assertFalse(s.alternate_on())
    test.assertTrue(s.cursor_visible())
