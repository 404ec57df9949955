"""What the bench scripts share: the machine's load, several runs told as their minimum and
spread, and a figure set beside its goal."""

import os
import statistics


def load():
    """The load on the machine now, for figures that track CPU contention."""
    one, five, _ = os.getloadavg()
    return "load %.1f/%.1f (1/5 min) on %d CPUs" % (one, five, os.cpu_count() or 0)


def spread(values, fmt="%.3f", unit=" s"):
    """`min X (median Y, max Z; N runs)` of several runs."""
    return "min %s%s (median %s, max %s; %d runs)" % (
        fmt % min(values), unit, fmt % statistics.median(values), fmt % max(values), len(values))


def ratios(ours, peers):
    """The ratios of run-by-run pairs taken in the same round: `min A, spread A-B`."""
    each = [a / b for a, b in zip(ours, peers) if b]
    if not each:
        return "n/a"
    return "%.2fx (rounds %.2f-%.2fx)" % (min(ours) / min(peers), min(each), max(each))


def goal(ratio, limit, what="x"):
    """`goal <= L: met` or `goal <= L: NOT met` for a measured ratio (or size)."""
    return "goal <= %g%s: %s" % (limit, what, "met" if ratio <= limit else "NOT met")


def replace_copy(source, target):
    """Replaces `target` with a copy of `source` as a durable replace does, in this process: the
    copy written under a new name in reads and writes of 1 MiB (faster here than sendfile, whose
    pages took longer to sync), synced, renamed over `target`, the directory synced. The rename
    frees the old file; on a file system mounted with discard that discards its blocks within
    the call, so `target` should be a file of the size replaced, as a rewritten register is."""
    directory = os.path.dirname(os.path.abspath(target))
    fresh = target + ".new"
    block = bytearray(1 << 20)
    src = os.open(source, os.O_RDONLY)
    try:
        dst = os.open(fresh, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        try:
            offset = 0
            while got := os.preadv(src, [block], offset):
                done = 0
                while done < got:
                    done += os.pwrite(dst, memoryview(block)[done:got], offset + done)
                offset += got
            os.fsync(dst)
        finally:
            os.close(dst)
    finally:
        os.close(src)
    os.rename(fresh, target)
    fd = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
