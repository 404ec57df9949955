"""Figures of the program on a real pty: start-up to the first frame, the title reveal, CPU used
while it waits for a key, the bytes of a full repaint against the 2000 cells, and key-to-frame
latency.
Prints figures only; nothing passes or fails."""

import fcntl
import os
import select
import signal
import statistics
import struct
import sys
import termios
import time

FRAME_END = b"\x1b[?2026l"


def set_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def read_for(fd, seconds, until=None):
    """Bytes read from `fd` for `seconds`, or until `until` is among them."""
    data = b""
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return data
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            return data
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return data
        if not chunk:
            return data
        data += chunk
        if until is not None and until in data:
            return data


def read_until_quiet(fd, quiet, limit):
    data = b""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        chunk = read_for(fd, quiet)
        if not chunk:
            break
        data += chunk
    return data


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def main():
    binary = os.environ.get("TALLYWICK_BIN")
    if not binary or not os.access(binary, os.X_OK):
        print("TALLYWICK_BIN not set or not executable; skipped")
        return
    env = dict(os.environ, LANG="C.UTF-8", TERM="xterm-256color", COLORTERM="truecolor")
    start = time.monotonic()
    pid, fd = os.forkpty()
    if pid == 0:
        os.chdir("/tmp")
        os.execve(binary, [binary], env)
    try:
        set_size(fd, 25, 80)
        first = read_for(fd, 5, until=FRAME_END)
        if FRAME_END in first:
            print("figure: start-up to first frame: %.1f ms" % ((time.monotonic() - start) * 1000))
        else:
            print("start-up: no frame within 5 s")
            return
        last = time.monotonic()
        while read_for(fd, 0.3):  # the title reveal: frames until the last line stands
            last = time.monotonic()
        print("figure: title reveal, start to its last frame: %.0f ms (aim under 1500 ms)"
              % ((last - start) * 1000))

        seconds = float(os.environ.get("TWK_IDLE_SECONDS", "10"))
        before = cpu_seconds(pid)
        idle = read_for(fd, seconds)
        used = cpu_seconds(pid) - before
        print("figure: CPU while waiting for a key: %.2f%% of one core over %g s (%d bytes written)"
              % (used / seconds * 100, seconds, len(idle)))

        # Same size again: SIGWINCH makes the program repaint everything.
        set_size(fd, 25, 80)
        os.kill(pid, signal.SIGWINCH)
        repaint = read_for(fd, 2, until=FRAME_END)
        print("figure: full repaint: %d bytes for 2000 cells (%.2f bytes per cell)"
              % (len(repaint), len(repaint) / 2000))

        os.write(fd, b" ")  # leave the title
        read_until_quiet(fd, 0.3, 5)
        latencies = []
        for i in range(40):
            key = b"a" if i % 2 == 0 else b"\x7f"
            sent = time.monotonic()
            os.write(fd, key)
            out = read_for(fd, 0.5, until=FRAME_END)
            if FRAME_END not in out:
                break
            latencies.append((time.monotonic() - sent) * 1000)
            read_for(fd, 0.01)
        if latencies:
            print("figure: key to frame: median %.2f ms, max %.2f ms over %d keys"
                  % (statistics.median(latencies), max(latencies), len(latencies)))
        else:
            print("key to frame: the screen after the title does not echo typed keys")
    finally:
        try:
            os.kill(pid, signal.SIGTERM)
            os.waitpid(pid, 0)
        except OSError:
            pass
        os.close(fd)


if __name__ == "__main__":
    sys.exit(main())
