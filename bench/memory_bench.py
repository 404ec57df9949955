#!/usr/bin/env python3
"""Peak memory of the program working on a 10 MB data file: a page of the list, a find that
reads its 50 cards, and a delete whose rewrite carries every card after the 50th along."""

import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tools"))
from pty_program import PtyProgram  # noqa: E402

TARGET_BYTES = 10 * 1024 * 1024


def make_data_file(path):
    line = b'"Card %06d","4000 1234 5678 %06d","1/88","P.O. Box 1200","Wilmington DE 19850",' \
           b'"800-555-0101",5000,45\r\n'
    with open(path, "wb") as out:
        written, k = 0, 0
        while written < TARGET_BYTES:
            record = line % (k, k)
            out.write(record)
            written += len(record)
            k += 1
    return k


def main():
    binary = os.environ.get("TALLYWICK_BIN", "build/tallywick")
    work = tempfile.mkdtemp(prefix="twk-mem-")
    data = Path(work) / "TWK.DAT"
    cards = make_data_file(data)
    size = data.stat().st_size
    program = PtyProgram(binary, work)
    try:
        program.start_at_menu(work + "/")
        program.list_on_screen()
        program.send("\x1b")
        program.wait_for("*** MENU ***")
        program.send("2")
        program.wait_for("Enter credit card name:")
        program.send("No such card\r")
        program.wait_for("End of File.")
        program.wait_for("*** MENU ***")
        program.send("5")
        program.wait_for("Enter credit card name:")
        started = time.monotonic()
        program.send("No such card\r")
        program.wait_for("Press ENTER to continue", timeout=120)
        rewrite = time.monotonic() - started
        peak = program.peak_kib()
        program.send("\r")
        program.wait_for("*** MENU ***")
        program.send("7")
        program.wait_exit()
        kept = data.stat().st_size
    finally:
        program.close()
        shutil.rmtree(work, ignore_errors=True)
    print("data file: %d cards, %.1f MB; after the delete: %.1f MB" % (cards, size / 1e6, kept / 1e6))
    print("figure: peak memory with a 10 MB data file = %.2f MB (aim under 8 MB)" % (peak / 1024))
    print("figure: delete rewrite of a 10 MB data file = %.2f s" % rewrite)


if __name__ == "__main__":
    main()
