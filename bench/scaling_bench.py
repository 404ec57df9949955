"""How the program scales with the register: for 50 to 1 000 000 cards, the time of a list
(its first page), a find of a name that matches nothing, an add of one card, a delete that
rewrites the whole file and an encode, and the peak resident memory of the session. The
program runs on a real pty at 80x25; a time runs from the key that starts the work to the
arrival of the frame that shows it done. Prints the table only; one run of each."""

import os
import shutil
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
from pty_program import PtyProgram  # noqa: E402

BINARY = os.environ.get("TALLYWICK_BIN", "build/tallywick")
SIZES = [int(n) for n in os.environ.get("TWK_BENCH_SIZES", "50,100,1000,10000,100000,1000000")
         .split(",")]
CARD = (b'"Card %07d","4000 1234 5678 %06d","1/88","P.O. Box 12","Wilmington DE 19850",'
        b'"800-555-0101",5000,45\r\n')
NEW_CARD = ["New Card", "4000 0000 0000 0002", "2/99", "PO Box 9", "Dover DE 19901",
            "800-555-0199", "2500", "35"]


def write_register(path, cards):
    with open(path, "wb") as f:
        for start in range(0, cards, 100000):
            f.write(b"".join(CARD % (k, k % 1000000)
                             for k in range(start, min(cards, start + 100000))))
        f.flush()
        os.fsync(f.fileno())  # so that no operation pays for writing the register out


def list_first_page(program):
    program.send("1")
    program.wait_for("[S]creen or [P]rinter")
    program.send("S")
    program.wait_for("Insert data disk")
    seconds, _ = program.timed("\r", "ESCAPE key to exit")
    program.send("\x1b")
    program.wait_for("*** MENU ***")
    return seconds


def find_nothing(program):
    program.send("2")
    program.wait_for("Enter credit card name:")
    seconds, _ = program.timed("No such card\r", "End of File.")
    program.wait_for("*** MENU ***")
    return seconds


def add_one(program):
    program.send("3")
    program.wait_for("Name of credit card:")
    for value in NEW_CARD:
        program.send(value + "\r")
    program.wait_for("Is data correct (Y/N)")
    program.send("Y")
    program.wait_for("Entry # : 2")
    program.send("END\r")
    program.wait_for("Insert data disk - press enter")
    seconds, _ = program.timed("\r", "*** MENU ***")
    return seconds


def delete_nothing(program):
    program.send("5")
    program.wait_for("Enter credit card name:")
    seconds, _ = program.timed("No such card\r", "Press ENTER to continue")
    program.send("\r")
    program.wait_for("*** MENU ***")
    return seconds


def encode(program):
    program.send("6")
    program.wait_for("Enter selection:")
    program.send("1\r")
    program.wait_for("Enter seed number")
    program.send("77\r")
    program.wait_for("Insert data disk - press enter")
    seconds, _ = program.timed("\r", "File has been ENCODED")
    program.send("n")
    program.wait_for("Enter selection:")
    program.send("3\r")
    program.wait_for("*** MENU ***")
    return seconds


def main():
    if not os.path.exists(BINARY):
        print("no binary at %s" % BINARY)
        return 0
    steps = (("list", list_first_page), ("find", find_nothing), ("add", add_one),
             ("delete", delete_nothing), ("encode", encode))
    # Each row a figure line, so that the summary of make bench shows the table as it is.
    print("figure: scaling %9s %9s %9s %9s %9s %9s %9s %11s"
          % ("cards", "file MB", "list ms", "find ms", "add ms", "delete ms", "encode ms",
             "peak RSS MB"))
    for cards in SIZES:
        work = tempfile.mkdtemp(prefix="twk-scale-")
        program = None
        try:
            write_register(os.path.join(work, "TWK.DAT"), cards)
            size = os.path.getsize(os.path.join(work, "TWK.DAT"))
            program = PtyProgram(BINARY, work)
            program.start_at_menu(work + "/")
            times = [step(program) * 1000 for _, step in steps]
            peak = program.peak_kib() / 1024
        finally:
            if program:
                program.close()
            shutil.rmtree(work, ignore_errors=True)
        print("figure: scaling %9d %9.2f %9.1f %9.1f %9.1f %9.1f %9.1f %11.2f"
              % ((cards, size / 1e6) + tuple(times) + (peak,)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
