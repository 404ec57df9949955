"""One register on two machines with the real sync engine: two Syncthing instances share the
register's folder; with both paused a card is added on each side; on resume the engine leaves
a conflict copy; `tallywick merge` on one side merges it, and after the next sync both sides
hold every card and no copy. Plain and sealed. Everything runs in a private network namespace
that has only loopback (see syncthing_pair)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import sealed_files
import syncthing_pair
from menu_start import card_line
from sealed_files import MAGIC

CSV_HEADER = ("Name,Account Number,Expiration Date,Address,City State Zip,Telephone,"
              "Credit Line,Annual Fee\n")
NOT_HERE = syncthing_pair.missing() or syncthing_pair.run_in_private_network()


def tallywick(args, sealed):
    if sealed:
        return sealed_files.command(args)
    return subprocess.run([os.environ["TALLYWICK_BIN"]] + args, capture_output=True,
                          timeout=60)


def card_names(folder, sealed):
    done = tallywick(["export", str(folder) + "/"], sealed)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.decode("utf-8").splitlines()[1:]
    return sorted(line.split(",")[0] for line in lines)


def conflict_copies(files):
    return sorted(name for name in files if ".sync-conflict-" in name)


class SyncthingPairTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="twk-sync-"))
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def add_card(self, folder, name, sealed):
        csv = self.root / ("%s.csv" % name)
        csv.write_text(CSV_HEADER + "%s,5500 0000 %s,12/29,PO Box 9,Reno NV,555-0199,800,0\n"
                       % (name, name[-4:]))
        done = tallywick(["import", str(csv), str(folder) + "/"], sealed)
        self.assertEqual(done.returncode, 0, done.stderr)

    def run_pair(self, sealed):
        with syncthing_pair.SyncthingPair(self.root) as pair:
            a, b = pair.folders
            (a / "TWK.DAT").write_bytes(card_line("Shared Visa"))
            if sealed:
                sealed_files.seal(a)
            pair.wait_in_sync()
            self.assertIn("TWK.DAT", pair.files(1))

            pair.pause()
            self.add_card(a, "Added on A", sealed)
            self.add_card(b, "Added on B", sealed)
            pair.resume()
            pair.wait_for(lambda: all(conflict_copies(pair.files(me)) for me in (0, 1)),
                          "a conflict copy on both sides")
            pair.wait_in_sync()
            files = pair.files(0)
            (copy,) = conflict_copies(files)
            # The engine kept one side's card: the other's is only in the copy.
            self.assertEqual(len(card_names(a, sealed)), 2)
            if sealed:
                self.assertTrue(files["TWK.DAT"].startswith(MAGIC))
                self.assertTrue(files[copy].startswith(MAGIC))

            dry = tallywick(["merge", "--dry-run", str(a) + "/"], sealed)
            self.assertEqual(dry.returncode, 0, dry.stderr)
            self.assertEqual(pair.files(0), files)
            done = tallywick(["merge", str(a) + "/"], sealed)
            self.assertEqual(done.returncode, 0, done.stderr)
            report = done.stdout.decode()
            self.assertIn("merged %s: 1 card added\n" % copy, report)
            self.assertRegex(report, r"\n  Added on [AB]\n")
            self.assertNotIn("5500", report)

            pair.wait_in_sync()
            every = sorted(["Shared Visa", "Added on A", "Added on B"])
            for me, folder in enumerate(pair.folders):
                self.assertEqual(conflict_copies(pair.files(me)), [], me)
                self.assertEqual(card_names(folder, sealed), every, me)
            self.assertEqual(pair.files(0)["TWK.DAT"], pair.files(1)["TWK.DAT"])
            if sealed:
                self.assertTrue(pair.files(1)["TWK.DAT"].startswith(MAGIC))

    def test_plain_register(self):
        self.run_pair(sealed=False)

    def test_sealed_register(self):
        self.run_pair(sealed=True)


if __name__ == "__main__":
    if NOT_HERE:
        print("skipped: " + NOT_HERE)
        sys.exit(77)
    unittest.main()
