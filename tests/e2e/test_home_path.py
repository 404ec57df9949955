"""A data path that starts with ~/ is in the home directory, as in a shell: the real program,
keys from a pipe, HOME pointing at a directory of the test's own."""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

CARD = b'"Visa","4111-0000","1/99","PO Box 7","Springfield IL","555-0100",1500,25\r\n'


class HomePath(unittest.TestCase):
    def test_tilde_slash_is_the_home_directory(self):
        # Without its closing "/", an existing directory is still that directory.
        for typed in (b"~/cards/", b"~/cards"):
            with self.subTest(typed=typed), tempfile.TemporaryDirectory() as home, \
                    tempfile.TemporaryDirectory() as cwd:
                (Path(home) / "cards").mkdir()
                (Path(home) / "cards" / "twk.dat").write_bytes(CARD)
                env = {k: v for k, v in os.environ.items() if not k.startswith("TALLYWICK_")}
                env["HOME"] = home
                keys = b" " + typed + b"\r2Visa\r"
                ran = subprocess.run([os.environ["TALLYWICK_BIN"]], input=keys, cwd=cwd, env=env,
                                     capture_output=True, timeout=20)
                self.assertEqual(os.listdir(cwd), [])
                self.assertEqual(sorted(os.listdir(home)), ["cards"])
                self.assertEqual(ran.returncode, 129, ran.stdout[-2000:])  # the keys ran out
                self.assertIn(b"4111-0000", ran.stdout)
                self.assertNotIn(b"Path not found", ran.stdout)


if __name__ == "__main__":
    unittest.main()
