"""The import and export commands, each beside its peer in the same run, turn by turn:

- export of 1 000 000 cards on standard output beside `cat` of the same register, both into
  the same new file (neither syncs it);
- import of 100 000 cards into a new register beside `dd conv=fsync` of the same CSV bytes
  (a new register is written and synced, as the peer's copy is);
  each the minimum of TWK_BENCH_COMMAND_ROUNDS rounds (7) with its spread and the load, the
  register and the CSV written out to the disk first, so no write-back of them runs under a round;
- peak resident memory and time at 1 000 and 1 000 000 cards: import of a CSV into an empty
  register, import of the same CSV onto the register it made (every card already there, so the
  warnings are counted too), and export to a file, one run each beside `cat` copying the CSV;
- peak memory with a sealed register of 10 000 cards: seal, export, and import of 1 000 cards
  onto it (the key derivation at the program's own costs is part of each);
- peak memory and time of the KeePass XML export and of its import into an empty register at
  1 000 and 100 000 cards (the import reads the whole file, so its memory grows with it), beside
  `cat` of the XML.

Prints figures only."""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import goal, load, ratios, spread  # noqa: E402

BINARY = os.environ.get("TALLYWICK_BIN", "build/tallywick")
SIZES = [int(n) for n in os.environ.get("TWK_BENCH_IMPORT_SIZES", "1000,1000000").split(",")]
EXPORT_CARDS = int(os.environ.get("TWK_BENCH_EXPORT_CARDS", 1000000))
IMPORT_CARDS = int(os.environ.get("TWK_BENCH_IMPORT_CARDS", 100000))
SEALED_CARDS = int(os.environ.get("TWK_BENCH_SEALED_CARDS", 10000))
KEEPASS_SIZES = [int(n) for n in
                 os.environ.get("TWK_BENCH_KEEPASS_SIZES", "1000,100000").split(",")]
ROUNDS = int(os.environ.get("TWK_BENCH_COMMAND_ROUNDS", 7))
EXPORT_GOAL, IMPORT_GOAL = 3.0, 5.0  # times the peer
PASSPHRASE = b"a passphrase for the figures\n"
HEADER = (b"name,account number,expiration date,address,city state zip,telephone,credit line,"
          b"annual fee\r\n")
ROW = b"Card %07d,4000 1234 5678 %06d,1/88,P.O. Box 12,\"Wilmington, DE 19850\",800-555-0101,5000,45\r\n"


def measured(args, work, stdout=subprocess.DEVNULL, passphrase=False):
    """Seconds and peak resident kilobytes of one run of `args`, which must succeed. GNU time
    measures it: a child of this script would count the script's own memory, which it copies
    at the fork, as its peak. With `passphrase`, the program reads it from a pipe."""
    report = os.path.join(work, "peak")
    env, fds, keep = dict(os.environ), (), None
    if passphrase:
        read, write = os.pipe()
        os.write(write, PASSPHRASE * 2)
        os.close(write)
        env["TALLYWICK_PASSPHRASE_FD"] = str(read)
        fds, keep = (read,), read
    start = time.monotonic()
    try:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, *args], stdout=stdout,
                       stderr=subprocess.DEVNULL, check=True, env=env, pass_fds=fds)
    finally:
        if keep is not None:
            os.close(keep)
    seconds = time.monotonic() - start
    with open(report) as f:
        return seconds, int(f.read().split()[-1])


def timed(args, stdout=subprocess.DEVNULL):
    start = time.monotonic()
    subprocess.run(args, stdout=stdout, stderr=subprocess.DEVNULL, check=True)
    return time.monotonic() - start


def write_csv(path, cards):
    with open(path, "wb") as f:
        f.write(HEADER)
        for start in range(0, cards, 100000):
            f.write(b"".join(ROW % (k, k % 1000000)
                             for k in range(start, min(cards, start + 100000))))
    return os.path.getsize(path) / 1e6


def new_register(work, name, csv=None):
    register = os.path.join(work, name)
    os.makedirs(register, exist_ok=True)
    data = os.path.join(register, "TWK.DAT")
    if os.path.exists(data):
        os.remove(data)
    if csv:
        timed([BINARY, "import", csv, register + "/"])
    return register


def export_beside_cat(work):
    csv = os.path.join(work, "export.csv")
    write_csv(csv, EXPORT_CARDS)
    register = new_register(work, "export", csv)
    os.remove(csv)
    os.sync()
    data, out = os.path.join(register, "TWK.DAT"), os.path.join(work, "out.csv")
    ours, peers = [], []
    for _ in range(ROUNDS):
        with open(out, "wb") as target:
            ours.append(timed([BINARY, "export", register + "/"], stdout=target))
        os.remove(out)
        with open(out, "wb") as target:
            peers.append(timed(["cat", data], stdout=target))
        os.remove(out)
    print("figure: export of %d cards (%.0f MB register) on standard output into a file = %s; "
          "cat of the register into the same file %s; ratio %s; %s; %s"
          % (EXPORT_CARDS, os.path.getsize(data) / 1e6, spread(ours), spread(peers),
             ratios(ours, peers), goal(min(ours) / min(peers), EXPORT_GOAL), load()), flush=True)


def import_beside_dd(work):
    csv = os.path.join(work, "import.csv")
    mb = write_csv(csv, IMPORT_CARDS)
    os.sync()
    ours, peers = [], []
    for _ in range(ROUNDS):
        register = new_register(work, "import")
        ours.append(timed([BINARY, "import", csv, register + "/"]))
        copy = os.path.join(work, "copy")
        peers.append(timed(["dd", "if=" + csv, "of=" + copy, "bs=64k", "conv=fsync",
                            "status=none"]))
        os.remove(copy)
    print("figure: import of %d cards (%.1f MB CSV) into a new register = %s; dd conv=fsync of "
          "the same bytes %s; ratio %s; %s; %s"
          % (IMPORT_CARDS, mb, spread(ours), spread(peers), ratios(ours, peers),
             goal(min(ours) / min(peers), IMPORT_GOAL), load()), flush=True)


def peaks(work):
    for cards in SIZES:
        csv = os.path.join(work, "cards.csv")
        mb = write_csv(csv, cards)
        register = new_register(work, "r%d" % cards)
        with open(os.path.join(work, "copy"), "wb") as copy:
            cat = measured(["cat", csv], work, stdout=copy)
        runs = [
            ("import into an empty register", [BINARY, "import", csv, register + "/"]),
            ("import onto the same cards", [BINARY, "import", csv, register + "/"]),
            ("export --output", [BINARY, "export", "--output", os.path.join(work, "out.csv"),
                                 register + "/"]),
        ]
        for name, args in runs:
            seconds, kb = measured(args, work)
            print("figure: %-30s %8d cards (%6.1f MB CSV): peak %7.1f MB, %6.2f s; cat of the "
                  "CSV peak %.1f MB, %.2f s" % (name, cards, mb, kb / 1024, seconds,
                                                 cat[1] / 1024, cat[0]), flush=True)
        os.remove(os.path.join(register, "TWK.DAT"))


def sealed_peaks(work):
    csv, more = os.path.join(work, "sealed.csv"), os.path.join(work, "more.csv")
    write_csv(csv, SEALED_CARDS)
    with open(more, "wb") as f:
        f.write(HEADER + b"".join(ROW % (k, k) for k in range(SEALED_CARDS, SEALED_CARDS + 1000)))
    register = new_register(work, "sealed", csv)
    runs = [
        ("seal", [BINARY, "seal", register + "/"]),
        ("export --output, sealed", [BINARY, "export", "--output", os.path.join(work, "s.csv"),
                                     register + "/"]),
        ("import of 1000 onto it, sealed", [BINARY, "import", more, register + "/"]),
    ]
    for name, args in runs:
        seconds, kb = measured(args, work, passphrase=True)
        print("figure: %-30s %8d cards sealed: peak %7.1f MB, %6.2f s (key derivation included)"
              % (name, SEALED_CARDS, kb / 1024, seconds), flush=True)


def keepass_peaks(work):
    for cards in KEEPASS_SIZES:
        csv = os.path.join(work, "cards.csv")
        write_csv(csv, cards)
        register = new_register(work, "k%d" % cards, csv)
        os.remove(csv)
        xml = os.path.join(work, "cards.xml")
        export = measured([BINARY, "export", "-f", "keepass", "-o", xml, register + "/"], work)
        mb = os.path.getsize(xml) / 1e6
        with open(os.path.join(work, "copy"), "wb") as copy:
            cat = measured(["cat", xml], work, stdout=copy)
        back = new_register(work, "b%d" % cards)
        imported = measured([BINARY, "import", "-f", "keepass", xml, back + "/"], work)
        for name, (seconds, kb) in (("KeePass export --output", export),
                                    ("KeePass import, empty register", imported)):
            print("figure: %-30s %8d cards (%6.1f MB XML): peak %7.1f MB, %6.2f s; cat of the "
                  "XML peak %.1f MB, %.2f s" % (name, cards, mb, kb / 1024, seconds,
                                                 cat[1] / 1024, cat[0]), flush=True)
        for path in (xml, os.path.join(register, "TWK.DAT"), os.path.join(back, "TWK.DAT")):
            os.remove(path)


def main():
    if not os.path.exists(BINARY):
        print("no binary at %s" % BINARY)
        return 0
    for part in (export_beside_cat, import_beside_dd, peaks, sealed_peaks, keepass_peaks):
        with tempfile.TemporaryDirectory() as work:
            part(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
