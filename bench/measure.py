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


def fsync_copy(source, target):
    """Copies `source` onto a new `target` and syncs the copy alone, in this process: the floor
    of a rewrite, which pays no process spawn and no machine-wide sync."""
    with open(source, "rb") as src, open(target, "wb") as dst:
        left = os.fstat(src.fileno()).st_size
        while left > 0:
            sent = os.sendfile(dst.fileno(), src.fileno(), None, min(left, 1 << 30))
            if sent == 0:
                break
            left -= sent
        os.fsync(dst.fileno())

