"""The sealed register's guards in the real program: which files say "sealed", the passphrase
descriptor and the terminal while a passphrase is read, what a passphrase may be, a seal
finished after a kill, a file copied over the other, and the locked-memory limit."""

import os
import resource
import shutil
import signal
import subprocess
import time
import unittest

import card_model
import menu_start
import sealed_files
from card_model import Card
from harness import Session
from sealed_files import MAGIC, PASSPHRASE, command
from test_journey import FIVE_CARDS
from test_sealed import Temporary

CARDS = FIVE_CARDS[:3]


def reading(pid, fd):
    """Whether process `pid` waits in read(2) on descriptor `fd`."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            return f.read().split()[:2] == ["0", hex(fd)]
    except OSError:
        return False


def wait(predicate, what, timeout=30.0):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class Guard(Temporary):
    def sealed(self, name, cards=CARDS):
        data = self.directory(name, {"TWK.DAT": card_model.file_bytes(cards)})
        sealed_files.seal(data)
        return data

    def session(self, data, **kwargs):
        s = Session(cwd=str(data), **kwargs)
        self.addCleanup(s.kill)
        return s

    def test_registers_that_resemble_the_magic_are_plain_registers(self):
        for name in ("TWKSEAL Visa", "TWKSEAX", "xWKSEAL Gold"):
            with self.subTest(name):
                cards = [Card(name, "4000 1234", "1/99", "PO 1", "Austin", "555", 100, 5)]
                data = self.directory(name.replace(" ", "_"),
                                      {"TWK.DAT": card_model.file_bytes(cards)})
                done = command(["export", str(data) + "/"])
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(name.encode(), done.stdout)

    def test_only_the_registers_files_say_sealed_and_exports_are_plain(self):
        # A planted hidden file whose header checks, at the highest costs, means nothing.
        donor = self.sealed("donor")
        header = bytearray((donor / "TWK.DAT").read_bytes()[:136])
        plain = self.directory("plain", {"TWK.DAT": card_model.file_bytes(CARDS),
                                         ".cache-x": bytes(header)})
        exported = command(["export", str(plain) + "/"], passphrase="")
        self.assertEqual(exported.returncode, 0, exported.stderr)
        csv = self.root / "cards.csv"
        csv.write_bytes(exported.stdout)
        done = command(["import", str(csv), str(plain) + "/"], passphrase="")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual((plain / "TWK.DAT").read_bytes(), card_model.file_bytes(CARDS + CARDS))
        # An export written into a sealed directory is plain: the README says where to keep it.
        data = self.sealed("sealed")
        out = command(["export", "--output", str(data / "cards.csv"), str(data) + "/"])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual((data / "cards.csv").read_bytes(), exported.stdout)

    def test_a_half_sealed_directory_is_sealed_with_the_key_it_has(self):
        plain_dat = card_model.file_bytes(CARDS)
        plain_enc = card_model.encode(plain_dat, 77)
        data = self.directory("half", {"TWK.DAT": plain_dat, "TWK.ENC": plain_enc})
        sealed_files.seal(data)
        (data / "TWK.ENC").write_bytes(plain_enc)  # as a kill between the two files leaves it
        done = command(["seal", str(data) + "/"])
        self.assertEqual(done.returncode, 0, done.stderr)
        dat, enc = ((data / n).read_bytes() for n in ("TWK.DAT", "TWK.ENC"))
        self.assertTrue(enc.startswith(MAGIC))
        self.assertEqual(dat[12:56], enc[12:56])  # one salt, costs and key check
        sealed_files.assert_no_card_text([data], CARDS)
        self.assertEqual(sealed_files.unsealed(data), {"TWK.DAT": plain_dat, "TWK.ENC": plain_enc})

    def test_a_sealed_file_copied_over_the_other_is_damage(self):
        plain_dat = card_model.file_bytes(CARDS)
        data = self.directory("swap", {"TWK.DAT": plain_dat,
                                       "TWK.ENC": card_model.encode(plain_dat, 77)})
        sealed_files.seal(data)
        shutil.copy(data / "TWK.ENC", data / "TWK.DAT")
        done = command(["export", str(data) + "/"])
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"TWK.DAT: sealed file damaged", done.stderr)
        self.assertEqual(done.stdout, b"")

    def test_a_passphrase_the_box_cannot_type_is_refused_never_cut(self):
        data = self.directory("long", {"TWK.DAT": card_model.file_bytes(CARDS)})
        for passphrase, reason in (("k" * 300, b"more than 255 characters"),
                                   ("k" * 5000, b"longer than 4096 bytes")):
            with self.subTest(len(passphrase)):
                done = command(["seal", str(data) + "/"], passphrase)
                self.assertEqual(done.returncode, 1)
                self.assertIn(reason, done.stderr)
                self.assertEqual((data / "TWK.DAT").read_bytes(), card_model.file_bytes(CARDS))

    def test_a_command_guards_itself_before_it_reads_the_passphrase(self):
        data = self.sealed("cards")
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        writer = os.fdopen(write_end, "wb")
        self.addCleanup(writer.close)
        unlimited = (resource.RLIM_INFINITY, resource.RLIM_INFINITY)
        run = subprocess.Popen(
            [os.environ["TALLYWICK_BIN"], "unseal", str(data) + "/"],
            env=dict(os.environ, TALLYWICK_PASSPHRASE_FD=str(read_end)), pass_fds=(read_end,),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, unlimited))
        self.addCleanup(run.communicate)  # after the kill below: cleanups run last first
        self.addCleanup(lambda: run.poll() is None and os.killpg(run.pid, signal.SIGKILL))
        wait(lambda: reading(run.pid, read_end), "the passphrase read")
        self.assertEqual(resource.prlimit(run.pid, resource.RLIMIT_CORE), (0, 0))
        writer.write(PASSPHRASE.encode() + b"\n")
        writer.close()
        _, err = run.communicate(timeout=60)
        self.assertEqual(run.returncode, 0, err)

    def test_the_passphrase_descriptor_is_closed_once_read(self):
        data = self.sealed("cards")
        secret = self.root / "passphrase"
        secret.write_text(PASSPHRASE + "\n")
        seen = self.root / "job"
        job = "|(if [ -e /proc/$$/fd/3 ]; then echo open; else echo closed; fi) > %s; cat >/dev/null"
        s = self.session(data, prefix=("env", "TALLYWICK_PASSPHRASE_FD=3", "TALLYWICK_LPT1=" +
                                       job % seen, "sh", "-c", 'exec 3<"$0"; exec "$1"',
                                       str(secret)))
        menu_start.past_title(s)
        s.type(str(data) + "/")
        s.key("Enter")
        s.wait_for(menu_start.MENU)  # read from the descriptor: no box
        s.type("1")
        s.wait_for("Send output to [S]creen or [P]rinter")
        s.type("p")
        s.wait_for("Use Printer Number [ 1 - 3 ]:")
        s.type("1")
        s.key("Enter")
        s.wait_for("Insert data disk - press enter")
        s.key("Enter")
        s.wait_for("Turn on printer and press ENTER")
        s.key("Enter")
        s.wait_for("Press ENTER to continue.")
        wait(lambda: seen.exists() and seen.read_text().strip(), "the print job's line")
        self.assertEqual(seen.read_text().strip(), "closed")
        s.key("Enter")
        s.wait_for(menu_start.MENU)
        s.type("7")
        self.assertEqual(s.wait_exit(), 0)

    def test_a_terminal_descriptor_is_read_without_echo(self):
        data = self.sealed("cards")
        s = self.session(data, env={"TALLYWICK_PASSPHRASE_FD": "0"},
                         args=("unseal", str(data) + "/"))
        wait(lambda: reading(s.pid(), 0), "the passphrase read")
        s.type(PASSPHRASE)
        s.key("Enter")
        self.assertEqual(s.wait_exit(timeout=60), 0)
        self.assertNotIn(PASSPHRASE, s.text())
        self.assertEqual((data / "TWK.DAT").read_bytes(), card_model.file_bytes(CARDS))

    def test_a_signal_at_the_command_prompt_puts_echo_back(self):
        data = self.sealed("cards")
        s = self.session(data, args=("unseal", str(data) + "/"))
        s.wait_for("Passphrase for TWK.DAT:")
        s.signal(signal.SIGTERM)
        self.assertEqual(s.wait_exit(), 128 + signal.SIGTERM)
        before, after = s.tty_modes()
        self.assertEqual(after, before)

    def test_a_refused_locked_memory_buffer_is_said_after_the_end(self):
        cards = [Card("Card%d" % i, "4%010d" % i, "1/99", "PO Box %d" % i, "Springfield IL",
                      "555-0100", 1500, 25) for i in range(1, 3001)]  # about 250 KB
        data = self.sealed("big", cards)
        # Root locks memory past any limit; without CAP_IPC_LOCK, 64 KiB is the limit.
        limited = ("setpriv", "--inh-caps=-ipc_lock", "--bounding-set=-ipc_lock",
                   "prlimit", "--memlock=65536")
        s = self.session(data, prefix=limited)
        menu_start.to_menu(s, str(data) + "/", PASSPHRASE)
        s.type("7")
        self.assertEqual(s.wait_exit(), 0)
        self.assertFalse(s.alternate_on())
        lines = [line.strip() for line in s.screen() if "locked memory" in line]
        self.assertEqual(lines, ["tallywick: locked memory (ulimit -l) is too small: cards may "
                                 "reach swap"])


if __name__ == "__main__":
    unittest.main()
