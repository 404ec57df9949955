"""The command line of the real binary: help, version, usage errors, export and import."""

import errno
import fcntl
import json
import os
import subprocess
import tempfile
import time
import unittest

BIN = os.environ.get("TALLYWICK_BIN", "../../build/tallywick")


def run(*args, cwd=None, env=None):
    full_env = dict(os.environ, LANG="C.UTF-8")
    full_env.update(env or {})
    return subprocess.run([BIN, *args], cwd=cwd, env=full_env, capture_output=True, timeout=30)


class HelpAndVersion(unittest.TestCase):
    def test_help_and_version_go_to_stdout(self):
        with open(os.path.join(os.path.dirname(__file__), "../../CMakeLists.txt")) as f:
            version = next(l for l in f if l.startswith("project(")).split("VERSION ")[1].split()[0]
        for args, first in [(["--help"], b"Usage: tallywick\n"), (["-h"], b"Usage: tallywick\n"),
                            (["--version"], b"tallywick " + version.encode() + b"\n"),
                            (["-V"], b"tallywick " + version.encode() + b"\n")]:
            with self.subTest(args=args):
                p = run(*args)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertTrue(p.stdout.startswith(first), p.stdout)
        self.assertEqual(version.split(".")[:2], ["3", "2"])

    def test_unknown_names_exit_2_pointing_at_the_help(self):
        for args, line in [(["--frobnicate"], b"tallywick: unknown option '--frobnicate'\n"),
                           (["-x"], b"tallywick: unknown option '-x'\n"),
                           (["frobnicate"], b"tallywick: unknown command 'frobnicate'\n")]:
            with self.subTest(args=args):
                p = run(*args)
                self.assertEqual((p.returncode, p.stdout), (2, b""))
                self.assertEqual(p.stderr,
                                 line + b"Try 'tallywick --help' for more information.\n")

    def test_write_errors_are_failures(self):
        """A full disk (/dev/full) and a closed standard output are failures that name their
        reason; an export written anyway would look done."""
        with tempfile.TemporaryDirectory() as cwd:
            with open(os.path.join(cwd, "TWK.DAT"), "wb") as f:
                f.write(card_line(b"Visa"))
            for args in (["--help"], ["--version"], ["export"], ["export", "-f", "json"]):
                for output, reason in (("full", b"No space left on device"),
                                       ("closed", b"Bad file descriptor")):
                    with self.subTest(args=args, output=output):
                        full = open("/dev/full", "wb") if output == "full" else None
                        try:
                            p = subprocess.run(
                                [BIN, *args], cwd=cwd, stdout=full, stderr=subprocess.PIPE,
                                timeout=30,
                                preexec_fn=None if full else (lambda: os.close(1)))
                        finally:
                            if full:
                                full.close()
                        self.assertEqual(p.returncode, 1, p.stderr)
                        self.assertEqual(p.stderr, b"tallywick: write error: " + reason + b"\n")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def card_line(name, numbers=b"1500,.5"):
    return (b'"' + name + b'","4111 1111 1111 1111","1/84","PO Box 1","Austin TX 78701",'
            b'"555-1234",' + numbers + b"\r\n")


TYPEABLE = bytes(c for c in range(1, 255) if c not in (26, 34))
REGISTER = (b"".join(card_line(TYPEABLE[i:i + 50]) for i in range(0, len(TYPEABLE), 50))
            + card_line(b"Austin, TX, commas", b"5000,") + card_line(b"exp", b"1.234568E+07,1E-08")
            + card_line(b"Amex", b"-.05,") .replace(b"4111 1111 1111 1111", b"371449635398431")
            + b"\x1a")
HEADER = b"name,account number,expiration date,address,city state zip,telephone,credit line,annual fee"


class ExportAndImport(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.data = os.path.join(self.dir, "twk.dat")
        with open(self.data, "wb") as f:
            f.write(REGISTER)

    def tearDown(self):
        self.tmp.cleanup()

    def test_round_trip_through_csv_gives_the_same_bytes(self):
        first = run("export", cwd=self.dir)
        self.assertEqual((first.returncode, first.stderr), (0, b""))
        self.assertTrue(first.stdout.startswith(HEADER + b"\r\n"))
        self.assertEqual(run("export", "~/", env={"HOME": self.dir}).stdout, first.stdout)
        first.stdout.decode("utf-8")
        os.mkdir(os.path.join(self.dir, "empty"))
        csv = os.path.join(self.dir, "cards.csv")
        with open(csv, "wb") as f:
            f.write(first.stdout)
        p = run("import", csv, "empty/", cwd=self.dir)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
        made = os.path.join(self.dir, "empty", "TWK.DAT")
        self.assertEqual(os.stat(made).st_mode & 0o777, 0o600)
        self.assertEqual(run("export", made[:-len("TWK.DAT")]).stdout, first.stdout)

    def test_import_reads_pipes_fifos_and_standard_input(self):
        def csv(n):
            return HEADER + b"\r\ncard %d,4111,1/84,,,,1,2\r\n" % n
        target = os.path.join(self.dir, "to")
        os.mkdir(target)
        data = os.path.join(target, "TWK.DAT")
        for n, name in enumerate(["-", "/dev/stdin"]):
            with self.subTest(name=name):
                p = subprocess.run([BIN, "import", name, target + "/"], input=csv(n),
                                   capture_output=True, timeout=30)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
        fifo = os.path.join(self.dir, "cards.fifo")
        os.mkfifo(fifo)
        reader = subprocess.Popen([BIN, "import", fifo, target + "/"], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, start_new_session=True)
        try:
            # A FIFO opens for a writer only once its reader has opened it.
            deadline = time.monotonic() + 20
            while True:
                try:
                    fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                    break
                except OSError as e:
                    if e.errno != errno.ENXIO or time.monotonic() > deadline:
                        raise
                    time.sleep(0.01)
            os.set_blocking(fd, True)
            os.write(fd, csv(2))
            os.close(fd)
            _, err = reader.communicate(timeout=30)
            self.assertEqual((reader.returncode, err), (0, b""))
        finally:
            if reader.poll() is None:
                os.killpg(reader.pid, 9)
                reader.wait()
        self.assertEqual(read(data), b"".join(b'"card %d","4111","1/84","","","",1,2\r\n' % n
                                              for n in range(3)))
        p = run("import", target)
        self.assertEqual((p.returncode, p.stderr),
                         (1, b"tallywick: " + target.encode() + b": is a directory\n"))
        p = run("export", "--output", "-", target + "/")
        self.assertEqual((p.returncode, p.stdout),
                         (0, HEADER + b"\r\n" + b"".join(b"card %d,4111,1/84,,,,1,2\r\n" % n
                                                           for n in range(3))))

    def test_json_and_bitwarden_are_valid_json(self):
        cards = json.loads(run("export", "--format", "json", cwd=self.dir).stdout)
        self.assertEqual(len(cards), 9)
        self.assertEqual(cards[0]["name"][:3], "\u263a\u263b\u2665")
        self.assertEqual(cards[3]["name"].encode("cp437"), TYPEABLE[150:200])
        self.assertEqual((cards[0]["creditLine"], cards[0]["annualFee"]), (1500, 0.5))
        self.assertEqual(cards[7]["annualFee"], 1e-08)
        vault = json.loads(run("export", "--format", "bitwarden", self.dir + "/").stdout)
        self.assertEqual((vault["encrypted"], vault["folders"]), (False, []))
        amex = vault["items"][-1]
        self.assertEqual({k: amex[k] for k in ("type", "name", "favorite", "reprompt")},
                         {"type": 3, "name": "Amex", "favorite": False, "reprompt": 0})
        self.assertEqual(amex["card"], {"cardholderName": None, "brand": "Amex",
                                        "number": "371449635398431", "expMonth": "1",
                                        "expYear": "1984", "code": None})
        self.assertEqual(amex["notes"], "Address: PO Box 1\nCity state zip: Austin TX 78701\n"
                         "Telephone: 555-1234\nCredit line: -.05\nAnnual fee: 0")
        self.assertEqual(vault["items"][0]["card"]["brand"], "Visa")

    def test_output_file_is_private_and_stdout_keeps_the_umask(self):
        out = os.path.join(self.dir, "out.json")
        p = run("export", "--format=json", "--output", out, cwd=self.dir)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, b"", b""))
        self.assertEqual(os.stat(out).st_mode & 0o777, 0o600)
        self.assertEqual(len(json.loads(read(out))), 9)
        p = run("export", "--output", os.path.join(self.dir, "no", "dir.csv"), cwd=self.dir)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, b"tallywick: " + self.dir.encode() + b"/no/dir.csv: "
                         b"no such directory\n")

    def test_a_failure_part_way_leaves_no_output_file(self):
        with open(self.data, "wb") as f:
            f.write(card_line(b"good") * 3000 + b'"cut","short')
        old = os.path.join(self.dir, "old.csv")
        with open(old, "wb") as f:
            f.write(b"old export")
        for name in ("new.csv", "old.csv"):
            p = run("export", "--output", name, cwd=self.dir)
            self.assertEqual((p.returncode, p.stdout), (1, b""))
            self.assertEqual(p.stderr, b"tallywick: TWK.DAT: card 3001: the file ends inside a "
                             b"card (a damaged file)\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["old.csv", "twk.dat"])
        self.assertEqual(read(old), b"old export")
        p = run("export", cwd=self.dir)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stdout.count(b"\r\ngood,"), 3000)

    def test_a_running_copy_that_writes_is_a_clear_error(self):
        csv = os.path.join(self.dir, "in.csv")
        with open(csv, "wb") as f:
            f.write(HEADER + b"\r\nnew,1,2,3,4,5,6,7\r\n")
        with open(self.data, "rb+") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            for args in (["import", csv], ["export"]):
                p = run(*args, cwd=self.dir)
                self.assertEqual((p.returncode, p.stdout), (1, b""), args)
                self.assertEqual(p.stderr, b"tallywick: TWK.DAT: in use by a running tallywick "
                                 b"that writes it; try again when it has finished\n")
        self.assertEqual(read(self.data), REGISTER)
        self.assertEqual(run("import", csv, cwd=self.dir).returncode, 0)
        self.assertEqual(read(self.data),
                         REGISTER[:-1] + b'"new","1","2","3","4","5",6,7\r\n')


if __name__ == "__main__":
    unittest.main()
