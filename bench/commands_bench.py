"""Peak resident memory and time of the import and export commands at 1 000 and 1 000 000
cards, beside `cat` copying the same file: import of a CSV into an empty register, import of the
same CSV onto the register it made (every card already there, so the warnings are counted too),
and export to a file. One run of each; prints figures only."""

import os
import subprocess
import sys
import tempfile
import time

BINARY = os.environ.get("TALLYWICK_BIN", "build/tallywick")
SIZES = [int(n) for n in os.environ.get("TWK_BENCH_IMPORT_SIZES", "1000,1000000").split(",")]
HEADER = (b"name,account number,expiration date,address,city state zip,telephone,credit line,"
          b"annual fee\r\n")
ROW = b"Card %07d,4000 1234 5678 %06d,1/88,P.O. Box 12,\"Wilmington, DE 19850\",800-555-0101,5000,45\r\n"


def measured(args, work, stdout=subprocess.DEVNULL):
    """Seconds and peak resident kilobytes of one run of `args`, which must succeed. GNU time
    measures it: a child of this script would count the script's own memory, which it copies
    at the fork, as its peak."""
    report = os.path.join(work, "peak")
    start = time.monotonic()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, *args], stdout=stdout,
                   stderr=subprocess.DEVNULL, check=True)
    seconds = time.monotonic() - start
    with open(report) as f:
        return seconds, int(f.read().split()[-1])


def main():
    with tempfile.TemporaryDirectory() as work:
        for cards in SIZES:
            csv = os.path.join(work, "cards.csv")
            with open(csv, "wb") as f:
                f.write(HEADER)
                for start in range(0, cards, 100000):
                    f.write(b"".join(ROW % (k, k % 1000000)
                                     for k in range(start, min(cards, start + 100000))))
            mb = os.path.getsize(csv) / 1e6
            register = os.path.join(work, "r%d" % cards)
            os.mkdir(register)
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
                                                     cat[1] / 1024, cat[0]))
            os.remove(os.path.join(register, "TWK.DAT"))


if __name__ == "__main__":
    sys.exit(main())
