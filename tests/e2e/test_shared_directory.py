"""In a directory that everyone may write and that has the sticky bit, a register (or an output
file) that another user planted first is never written, whatever its mode: the cards would go
to a file that user reads."""

import os
import subprocess
import tempfile
import unittest

from test_commands import BIN, HEADER

VICTIM, OTHER = 65534, 4242
CSV = HEADER + b"\r\nVisa,4111,1/99,PO Box 7,Springfield IL 62701,555-0100,1500,25\r\n"


def as_victim(*args):
    return subprocess.run(["setpriv", "--reuid=%d" % VICTIM, "--regid=%d" % VICTIM,
                           "--clear-groups", os.path.abspath(BIN), *args],
                          capture_output=True, timeout=30, env=dict(os.environ, LANG="C.UTF-8"))


@unittest.skipUnless(os.geteuid() == 0, "needs root to act as two users")
class PlantedFiles(unittest.TestCase):
    def test_a_planted_register_or_output_file_is_refused(self):
        for sticky in (True, False):
            with self.subTest(sticky=sticky), tempfile.TemporaryDirectory() as top:
                os.chmod(top, 0o755)
                shared = os.path.join(top, "shared")
                os.mkdir(shared)
                os.chmod(shared, 0o1777 if sticky else 0o777)
                csv = os.path.join(top, "in.csv")
                with open(csv, "wb") as f:
                    f.write(CSV)
                for name in ("TWK.DAT", "out.csv"):
                    path = os.path.join(shared, name)
                    with open(path, "wb") as f:
                        f.write(b"")
                    os.chown(path, OTHER, OTHER)
                    os.chmod(path, 0o666)
                imported = as_victim("import", csv, shared + "/")
                exported = as_victim("export", "--output", shared + "/out.csv", shared + "/")
                with open(os.path.join(shared, "TWK.DAT"), "rb") as f:
                    register = f.read()
                with open(os.path.join(shared, "out.csv"), "rb") as f:
                    out = f.read()
                if sticky:
                    for ran, name in ((imported, "TWK.DAT"), (exported, "out.csv")):
                        self.assertEqual(ran.returncode, 1)
                        self.assertEqual(ran.stderr, b"tallywick: %s/%s: permission denied: in a "
                                         b"directory that everyone may write, a file of another "
                                         b"user is never written\n" % (shared.encode(),
                                                                        name.encode()))
                    self.assertEqual((register, out), (b"", b""))
                else:
                    self.assertEqual((imported.returncode, exported.returncode), (0, 0),
                                     imported.stderr + exported.stderr)
                    self.assertIn(b'"Visa"', register)


if __name__ == "__main__":
    unittest.main()
