"""What a killed writer left beside the data file (a hidden temporary, where the file system has
no unnamed files) goes at the data file's next use, whatever that use is; one that a running
writer still holds stays."""

import fcntl
import os
import subprocess
import tempfile
import unittest

from menu_start import MenuSession, card_line
from test_commands import BIN, HEADER

DEAD = ".TWK.DAT.Xk3Pq9"
HELD = ".TWK.DAT.Live42"


def run(*args, cwd):
    return subprocess.run([os.path.abspath(BIN), *args], cwd=cwd, capture_output=True, timeout=30,
                          env=dict(os.environ, LANG="C.UTF-8"))


class SweptAtFirstUse(unittest.TestCase):
    def plant(self, d):
        for name in (DEAD, HELD):
            with open(os.path.join(d, name), "wb") as f:
                f.write(b"half a card")
        held = open(os.path.join(d, HELD), "rb")
        fcntl.flock(held, fcntl.LOCK_EX)
        return held

    def test_commands_sweep(self):
        for command in (["export"], ["import", "in.csv"], ["seal"], ["merge"],
                        ["merge", "--dry-run"], ["unseal"]):
            with self.subTest(command=" ".join(command)), tempfile.TemporaryDirectory() as d:
                with open(os.path.join(d, "TWK.DAT"), "wb") as f:
                    f.write(card_line("Visa"))
                with open(os.path.join(d, "in.csv"), "wb") as f:
                    f.write(HEADER + b"\r\n")
                with self.plant(d):
                    # seal asks for a passphrase: it sweeps before, and fails without one here.
                    run(*command, cwd=d)
                    self.assertEqual(sorted(os.listdir(d)), [HELD, "TWK.DAT", "in.csv"])

    def test_the_full_screen_program_sweeps_when_the_data_path_is_given(self):
        with MenuSession(files={"TWK.DAT": card_line("Visa"), DEAD: b"half a card"}) as s:
            self.assertEqual(sorted(os.listdir(s.dir)), ["TWK.DAT"])


if __name__ == "__main__":
    unittest.main()
