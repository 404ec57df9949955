"""Encoding and decoding through menu 6 at 16, 64 and 256 MiB, and the delete rewrite of a
register of 1 000 000 cards, each beside its peer measured in the same run, turn by turn:
`tr | dd conv=fsync` for the conversion (the bytes mapped and synced, as the program does), and
for the rewrite a durable replace done in this process (no spawn, no machine-wide sync): the
register copied to a new file, synced, renamed over a copy of the same size, the directory
synced. That is the I/O the program's all-or-nothing replace does, and every step counts: the
rename frees the old file, and on a file system mounted with discard the kernel discards its
blocks within that call (40-75 ms for 106 MB here, a third or more of the rewrite). A peer that
copies onto no file at all skips that; one that truncates its last copy pays it in the truncate.
The peer syncs after its last write, as a copy and a sync do; the program starts each block's
write-back while it copies the next, so its fsync waits for the tail only.
The program runs on a real pty at 80x25; a time runs from the key that starts the work to the
arrival of the frame that shows it done. Each figure is the minimum of TWK_BENCH_ROUNDS rounds
(5) with its spread, and the load it ran under, since these ratios track CPU contention. Prints
figures only."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
from pty_program import PtyProgram  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
from measure import goal, load, ratios, replace_copy, spread  # noqa: E402

BINARY = os.environ.get("TALLYWICK_BIN", "build/tallywick")
SIZES = [int(n) << 20 for n in os.environ.get("TWK_BENCH_MIB", "16,64,256").split(",")]
CARDS = int(os.environ.get("TWK_BENCH_CARDS", 1000000))
ROUNDS = int(os.environ.get("TWK_BENCH_ROUNDS", 5))
CONVERSION_GOAL = 2.0  # times the peer, at every size
SEED = 77
LINE = (b'"Card","4111 1111 1111 1111","1/99","PO Box 7","Springfield IL 62701",'
        b'"555-0100",1500,25\r\n')
CARD = (b'"Card %07d","4000 1234 5678 %06d","1/88","P.O. Box 12","Wilmington DE 19850",'
        b'"800-555-0101",5000,45\r\n')


def shifted(b, seed):
    e = b + seed
    return e - 255 if e > 255 else e


def tr_sets(seed):
    """The two sets that make `tr` map every byte as encoding with `seed` does."""
    source = "".join("\\%03o" % b for b in range(256))
    target = "".join("\\%03o" % shifted(b, seed) for b in range(256))
    return source, target


def timed_shell(command, cwd):
    start = time.monotonic()
    subprocess.run(["sh", "-c", command], cwd=cwd, check=True)
    return time.monotonic() - start


def conversion(program, choice, question):
    """One encode or decode from the submenu; seconds and the bytes sent to the terminal."""
    program.wait_for("Enter selection:")
    program.send(choice + "\r")
    program.wait_for("Enter seed number")
    program.send("%d\r" % SEED)
    program.wait_for("Insert data disk - press enter")
    seconds, written = program.timed("\r", question)
    program.send("n")
    return seconds, written


def encoding(work, size):
    source = os.path.join(work, "TWK.DAT")
    content = (LINE * (size // len(LINE) + 1))[:size]
    with open(source, "wb") as f:
        f.write(content)
        f.flush()
        os.fsync(f.fileno())
    program = PtyProgram(BINARY, work, env={"TALLYWICK_DRIVE_A": work})
    peer = "tr | dd conv=fsync"
    times = {"encode": [], "decode": [], peer: []}
    written = {"encode": [], "decode": []}
    sets = tr_sets(SEED)
    try:
        program.start_at_menu("A:")
        program.send("6")
        for _ in range(ROUNDS):  # the peer between the program's two runs of each round
            seconds, out = conversion(program, "1", "File has been ENCODED")
            times["encode"].append(seconds)
            written["encode"].append(out)
            times[peer].append(timed_shell(
                "tr '%s' '%s' < TWK.DAT | dd of=PEER.ENC bs=64k conv=fsync status=none" % sets,
                work))
            seconds, out = conversion(program, "2", "File has been DECODED")
            times["decode"].append(seconds)
            written["decode"].append(out)
    finally:
        program.close()
    with open(source, "rb") as f:
        if f.read() != content:
            print("encode then decode did not give the source back")
    mib = size / (1 << 20)
    for name in ("encode", "decode"):
        ours, theirs = times[name], times[peer]
        ratio = min(ours) / min(theirs)
        print("figure: %s %3.0f MiB through menu 6 = %s (%.0f MB/s); %s %s; ratio %s; %s; "
              "at most %d bytes to the terminal; %s"
              % (name, mib, spread(ours), size / 1e6 / min(ours), peer, spread(theirs),
                 ratios(ours, theirs), goal(ratio, CONVERSION_GOAL), max(written[name]), load()),
              flush=True)


def deletion(work):
    data = os.path.join(work, "TWK.DAT")
    with open(data, "wb") as f:
        for start in range(0, CARDS, 100000):
            f.write(b"".join(CARD % (k, k % 1000000)
                             for k in range(start, min(CARDS, start + 100000))))
        f.flush()
        os.fsync(f.fileno())
    size = os.path.getsize(data)
    peer = os.path.join(work, "PEER.DAT")
    replace_copy(data, peer)  # the file each round's copy replaces, as the register is
    program = PtyProgram(BINARY, work)
    times = {"delete": [], "replace": []}
    try:
        program.start_at_menu(work + "/")
        for _ in range(ROUNDS):
            program.send("5")
            program.wait_for("Enter credit card name:")
            seconds, _ = program.timed("No such card\r", "Press ENTER to continue")
            times["delete"].append(seconds)
            program.send("\r")
            program.wait_for("*** MENU ***")
            start = time.monotonic()
            replace_copy(data, peer)
            times["replace"].append(time.monotonic() - start)
    finally:
        program.close()
    if os.path.getsize(data) != size:
        print("the delete rewrite changed the file's length")
    if os.path.getsize(peer) != size:
        print("the peer's replace changed the file's length")
    ours, theirs = times["delete"], times["replace"]
    print("figure: delete rewrite of %d cards (%.0f MB) = %s; a durable replace of a file of "
          "that size (copy, fsync, rename, directory fsync; no spawn) %s; ratio %s; %s; %s"
          % (CARDS, size / 1e6, spread(ours), spread(theirs), ratios(ours, theirs),
             goal(min(ours) / min(theirs), 1.0), load()))


def main():
    if not os.path.exists(BINARY):
        print("no binary at %s" % BINARY)
        return 0
    parts = [lambda work, size=size: encoding(work, size) for size in SIZES] + [deletion]
    for part in parts:
        work = tempfile.mkdtemp(prefix="twk-bench-")
        try:
            part(work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
