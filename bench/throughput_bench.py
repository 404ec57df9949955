"""Encoding and decoding 100 MiB through menu 6, and the delete rewrite of a register of
1 000 000 cards, each beside its peers measured in the same run, turn by turn: `tr | dd
conv=fsync` and `cat` for the conversion, `cp && sync` for the rewrite. The program runs on a
real pty at 80x25; a time runs from the key that starts the work to the arrival of the frame
that shows it done. Medians of TWK_BENCH_ROUNDS rounds (3). Prints figures only."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
from pty_program import PtyProgram  # noqa: E402

BINARY = os.environ.get("TALLYWICK_BIN", "build/tallywick")
SIZE = int(os.environ.get("TWK_BENCH_BYTES", 100 << 20))
CARDS = int(os.environ.get("TWK_BENCH_CARDS", 1000000))
ROUNDS = int(os.environ.get("TWK_BENCH_ROUNDS", 3))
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


def median(values):
    return statistics.median(values) if values else float("nan")


def encoding(work):
    source = os.path.join(work, "TWK.DAT")
    with open(source, "wb") as f:
        f.write((LINE * (SIZE // len(LINE) + 1))[:SIZE])
        f.flush()
        os.fsync(f.fileno())
    program = PtyProgram(BINARY, work, env={"TALLYWICK_DRIVE_A": work})
    times = {"encode": [], "decode": [], "tr | dd conv=fsync": [], "cat": []}
    written = {"encode": [], "decode": []}
    sets = tr_sets(SEED)
    try:
        program.start_at_menu("A:")
        program.send("6")
        for _ in range(ROUNDS):
            for name, choice, question in (("encode", "1", "File has been ENCODED"),
                                           ("decode", "2", "File has been DECODED")):
                seconds, out = conversion(program, choice, question)
                times[name].append(seconds)
                written[name].append(out)
            times["tr | dd conv=fsync"].append(timed_shell(
                "tr '%s' '%s' < TWK.DAT | dd of=PEER.ENC bs=64k conv=fsync status=none" % sets,
                work))
            times["cat"].append(timed_shell("cat TWK.DAT > PEER.CAT", work))
    finally:
        program.close()
    with open(source, "rb") as f:
        if f.read() != (LINE * (SIZE // len(LINE) + 1))[:SIZE]:
            print("encode then decode did not give the source back")
    peer, floor = median(times["tr | dd conv=fsync"]), median(times["cat"])
    mib = SIZE / (1 << 20)
    for name in ("encode", "decode"):
        seconds = median(times[name])
        print("figure: %s %.0f MiB through menu 6 = %.3f s (%.0f MB/s), tr | dd conv=fsync %.3f s "
              "(%.1fx), cat %.3f s (%.1fx); %d bytes to the terminal in the whole run"
              % (name, mib, seconds, SIZE / 1e6 / seconds, peer, seconds / peer, floor,
                 seconds / floor, median(written[name])))


def deletion(work):
    data = os.path.join(work, "TWK.DAT")
    with open(data, "wb") as f:
        for start in range(0, CARDS, 100000):
            f.write(b"".join(CARD % (k, k % 1000000)
                             for k in range(start, min(CARDS, start + 100000))))
        f.flush()
        os.fsync(f.fileno())
    size = os.path.getsize(data)
    program = PtyProgram(BINARY, work)
    times = {"delete": [], "cp && sync": [], "cp && sync FILE": []}
    try:
        program.start_at_menu(work + "/")
        for _ in range(ROUNDS):
            program.send("5")
            program.wait_for("Enter credit card name:")
            seconds, _ = program.timed("No such card\r", "Press ENTER to continue")
            times["delete"].append(seconds)
            program.send("\r")
            program.wait_for("*** MENU ***")
            times["cp && sync"].append(timed_shell("cp TWK.DAT PEER.DAT && sync", work))
            times["cp && sync FILE"].append(timed_shell("cp TWK.DAT PEER.DAT && sync PEER.DAT",
                                                        work))
    finally:
        program.close()
    if os.path.getsize(data) != size:
        print("the delete rewrite changed the file's length")
    seconds = median(times["delete"])
    peer, own = median(times["cp && sync"]), median(times["cp && sync FILE"])
    print("figure: delete rewrite of %d cards (%.0f MB) = %.3f s, cp && sync %.3f s (%.2fx), "
          "cp && sync FILE %.3f s (%.2fx)"
          % (CARDS, size / 1e6, seconds, peer, seconds / peer, own, seconds / own))


def main():
    if not os.path.exists(BINARY):
        print("no binary at %s" % BINARY)
        return 0
    for part in (encoding, deletion):
        work = tempfile.mkdtemp(prefix="twk-bench-")
        try:
            part(work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
