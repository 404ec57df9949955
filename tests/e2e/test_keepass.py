"""The register through KeePassXC's own command line and back: the KeePass export imported into a
real database, every card's fields read from it, the database exported again and imported into
an empty register, which must be the register it came from, byte for byte; cards deleted and
edited there come back as KeePassXC shows them."""

import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN = os.path.abspath(os.environ.get("TALLYWICK_BIN", "../../build/tallywick"))
CLI = shutil.which("keepassxc-cli")
KEYS = ["Title", "Password", "Expiration date", "Address", "City State Zip", "Telephone",
        "Credit line", "Annual fee"]


def run(args, cwd, stdin=b""):
    return subprocess.run(args, cwd=cwd, env=dict(os.environ, LANG="C.UTF-8"), input=stdin,
                          capture_output=True, timeout=60)


def record(texts, numbers):
    return (b",".join(b'"' + t + b'"' for t in texts) + b"," + numbers + b"\r\n")


def register():
    """Every code a card text can hold, spread over all six texts; blanks at both ends, empty
    texts, every written form of a number, and two cards of one name."""
    codes = bytes(c for c in range(1, 255) if c not in (26, 34))
    lines = []
    for i, at in enumerate(range(0, len(codes), 48)):
        chunk = codes[at:at + 48]
        texts = [b"card %d " % i + chunk[:8]] + [chunk[8 + 8 * k:16 + 8 * k] for k in range(5)]
        lines.append(record(texts, b"1500,.5"))
    lines.append(record([b"  blanks  ", b" 4111 1111 ", b"", b"", b"", b""], b"-.05,1E-08"))
    lines.append(record([b"twice", b"1", b"1/84", b"a", b"b", b"c"], b"1.234568E+07,-2.5E+20"))
    lines.append(record([b"twice", b"2", b"2/84", b"d", b"e", b"f"], b"0,0"))
    return b"".join(lines)


NOT_HERE = None if CLI else "keepassxc-cli is not installed (Debian package keepassxc)"


@unittest.skipIf(NOT_HERE, NOT_HERE)
class ThroughKeePassXC(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="twk-keepass-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.mkdir(os.path.join(self.dir, "cards"))
        self.register = register()
        with open(os.path.join(self.dir, "cards", "TWK.DAT"), "wb") as f:
            f.write(self.register)

    def cli(self, *args):
        p = run([CLI, *args], self.dir)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p.stdout

    def test_the_register_goes_into_a_database_and_comes_back_the_same(self):
        p = run([BIN, "export", "--format", "keepass", "--output", "cards.xml", "cards/"], self.dir)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
        xml = os.path.join(self.dir, "cards.xml")
        self.assertEqual(os.stat(xml).st_mode & 0o777, 0o600)
        with open(xml, "rb") as f:
            exported = f.read()
        self.assertEqual(run([BIN, "export", "--format", "keepass", "cards/"], self.dir).stdout,
                         exported)

        self.cli("import", "-q", "--set-key-file", "db.key", "cards.xml", "db.kdbx")
        rows = list(csv.reader(io.StringIO(
            run([BIN, "export", "cards/"], self.dir).stdout.decode("utf-8"), newline="")))[1:]
        self.assertEqual(len(rows), 9)
        shown = 0
        for row in rows:
            if [r[0] for r in rows].count(row[0]) > 1:
                continue  # show finds only the first of two entries with one title
            attributes = [a for key in KEYS for a in ("-a", key)]
            out = self.cli("show", "-q", "-s", "-k", "db.key", "--no-password", *attributes,
                           "db.kdbx", "TALLYWICK/" + row[0])
            self.assertEqual(out.decode("utf-8").split("\n"), row + [""])
            shown += 1
        self.assertEqual(shown, 7)

        back = self.cli("export", "-q", "-f", "xml", "-k", "db.key", "--no-password", "db.kdbx")
        self.assertIn(b"<UUID>", back)
        os.mkdir(os.path.join(self.dir, "new"))
        p = run([BIN, "import", "--format", "keepass", "-", "new/"], self.dir, back)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
        with open(os.path.join(self.dir, "new", "TWK.DAT"), "rb") as f:
            self.assertEqual(f.read(), self.register)

        # A card deleted in KeePassXC goes to its recycle bin, an edited one keeps its old
        # version in its history: neither comes back as a card.
        key = ["-q", "-k", "db.key", "--no-password", "db.kdbx"]
        self.cli("rm", *key, "TALLYWICK/" + rows[0][0])
        self.cli("edit", *key, "-t", "renamed", "--notes", "call first", "TALLYWICK/" + rows[1][0])
        with open(os.path.join(self.dir, "edited.xml"), "wb") as f:
            f.write(self.cli("export", "-f", "xml", *key))
        os.mkdir(os.path.join(self.dir, "edited"))
        p = run([BIN, "import", "--format", "keepass", "edited.xml", "edited/"], self.dir)
        self.assertEqual((p.returncode, p.stdout), (0, b""))
        self.assertEqual(p.stderr, b"tallywick: warning: edited.xml: not imported, as no card "
                         b"field holds them: 'Notes'\n")
        lines = self.register.split(b"\r\n")
        lines[1] = b'"renamed"' + lines[1][lines[1].index(b'",') + 1:]
        with open(os.path.join(self.dir, "edited", "TWK.DAT"), "rb") as f:
            self.assertEqual(f.read(), b"\r\n".join(lines[1:]))


if __name__ == "__main__":
    if NOT_HERE:
        print("skipped: " + NOT_HERE)
        sys.exit(77)
    unittest.main()
