"""A sealed register in the real program: the same session gives the same screens and, once
unsealed, the same bytes as on a plain register; no file ever holds a card's text while
sealed, a kill in the middle of a save included; wrong passphrases, broken seals, the commands."""

import fcntl
import os
import random
import resource
import shutil
import signal
import tempfile
import time
import unittest
from pathlib import Path

import card_model
import menu_start
import sealed_files
from card_model import Card
from harness import Session
from program_driver import ProgramDriver
from sealed_files import MAGIC, PASSPHRASE, command
from test_journey import FIVE_CARDS

# The journey's register: three cards on file, a fourth added.
CARDS = FIVE_CARDS[:3]
NEW_CARD = FIVE_CARDS[3]


class Recording(ProgramDriver):
    """A driver that keeps the screen as it stands at every point the user waits for."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.screens = []

    def wait_for(self, text, timeout=15.0):
        super().wait_for(text, timeout)
        if not text.startswith("Passphrase for"):  # the one screen a plain register lacks
            self.screens.append(self.screen())


class Temporary(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="twk-sealed-"))
        self.addCleanup(shutil.rmtree, self.root, True)

    def directory(self, name, files=None):
        path = self.root / name
        path.mkdir()
        for file_name, content in (files or {}).items():
            (path / file_name).write_bytes(content)
        return path


class SameSession(Temporary):
    def session(self, name, passphrase):
        """List, find, add, delete, letter, encode, decode and exit on CARDS; returns the
        screens, the register files (unsealed) and the printed bytes."""
        data = self.directory(name)
        printer = self.root / (name + ".prn")
        user = Recording(data, list(CARDS), rng=random.Random(5), passphrase=passphrase,
                         env={"TALLYWICK_LPT1": str(printer)})
        self.addCleanup(user.close)
        user.startup()
        user.list_cards()
        user.list_cards(printer=True)
        user.find_card("Travel Plus", answers=["Y"])
        user.add_cards([NEW_CARD])
        user.delete_card("Fuel Card", answers=[True])
        user.print_letters(answers=["N", "Y", "N"], loss="lost")
        user.encoding(77, delete_source=True)
        user.decoding(77, delete_source=False)
        user.leave_encoding()
        user.exit_program()
        if passphrase:
            files = sealed_files.unsealed(data, passphrase)
        else:
            files = {p.name: p.read_bytes() for p in data.iterdir()}
        return user.screens, files, printer.read_bytes()

    def test_plain_and_sealed_registers_give_the_same_screens_and_bytes(self):
        plain_screens, plain_files, plain_printed = self.session("plain", None)
        sealed_screens, sealed_files_, sealed_printed = self.session("sealed", PASSPHRASE)
        self.assertEqual(len(plain_screens), len(sealed_screens))
        for k, (plain, sealed) in enumerate(zip(plain_screens, sealed_screens)):
            self.assertEqual(plain, sealed, "screen %d differs" % k)
        self.assertEqual(sealed_files_, plain_files)
        self.assertEqual(sorted(plain_files), ["TWK.DAT", "TWK.ENC"])
        self.assertEqual(sealed_printed, plain_printed)


class KilledSave(Temporary):
    def test_kill_during_a_sealed_save_leaves_the_old_or_the_new_file_and_no_text(self):
        cards = [Card("Card%d" % i, "4%010d" % i, "1/99", "PO Box %d" % i, "Springfield IL",
                      "555-0100", 1500, 25) for i in range(1, 45001)]  # about 3.8 MB
        outcomes = set()
        # The sealed save is quick: the kills come within its first milliseconds.
        for attempt, delay in enumerate([0.0, 0.005, 0.01, 0.02, 0.04]):
            data = self.directory("kill%d" % attempt, {"TWK.DAT": card_model.file_bytes(cards)})
            sealed_files.seal(data)
            old = (data / "TWK.DAT").read_bytes()
            tmp = self.directory("kill%d.tmp" % attempt)
            s = Session(env={"TMPDIR": str(tmp)}, cwd=str(data))
            self.addCleanup(s.kill)
            menu_start.to_menu(s, str(data) + "/", PASSPHRASE)
            s.type("5")
            s.wait_for("Enter credit card name:")
            s.type("Card1")
            s.key("Enter")
            s.wait_for("Delete this record Y/N:")
            s.type("y")
            s.key("Enter")
            time.sleep(delay)
            s.signal(signal.SIGKILL)
            s.wait_exit()
            sealed_files.assert_no_card_text([data, tmp], cards[:60])
            # A file that exists is replaced through a temporary name and a rename; a kill
            # between the two leaves that name, sealed, for the next replacement to remove.
            left = sorted(p.name for p in data.iterdir() if p.name != "TWK.DAT")
            content = (data / "TWK.DAT").read_bytes()
            if left:
                self.assertEqual(len(left), 1, left)
                self.assertRegex(left[0], r"^\.TWK\.DAT\.[A-Za-z0-9]{6}$")
                self.assertEqual(content, old)  # the rename had not happened
                header_only = tmp / "none.csv"
                header_only.write_text("name,account number,expiration date,address,"
                                       "city state zip,telephone,credit line,annual fee\n")
                # An import of no card is still a replacement of TWK.DAT, which sweeps.
                swept = command(["import", str(header_only), str(data) + "/"])
                self.assertEqual(swept.returncode, 0, swept.stderr)
                header_only.unlink()
                self.assertEqual(sealed_files.unsealed(data)["TWK.DAT"],
                                 card_model.file_bytes(cards))
                print("a kill between the temporary name and the rename; swept")
            self.assertEqual(sorted(p.name for p in data.iterdir()), ["TWK.DAT"])
            if content != old:
                self.assertEqual(sealed_files.unsealed(data)["TWK.DAT"],
                                 card_model.file_bytes(cards[1:]))
            outcomes.add(content != old)
        # Not asserted: which outcome each kill gives depends on the machine's speed.
        print("outcomes (True = new file):", sorted(outcomes))


def core_limit(pid):
    return resource.prlimit(pid, resource.RLIMIT_CORE)


class Passphrases(Temporary):
    def start(self, data, env=None):
        """The program at the data-path prompt, allowed to dump core; the data path typed."""
        s = Session(env=env, cwd=str(data))
        self.addCleanup(s.kill)
        menu_start.past_title(s)
        unlimited = (resource.RLIM_INFINITY, resource.RLIM_INFINITY)
        resource.prlimit(s.pid(), resource.RLIMIT_CORE, unlimited)
        s.type(str(data) + "/")
        s.key("Enter")
        return s

    def test_a_wrong_passphrase_is_said_and_esc_goes_back_to_the_data_path(self):
        data = self.directory("cards", {"TWK.DAT": card_model.file_bytes(CARDS)})
        sealed_files.seal(data)
        s = self.start(data)
        s.wait_for("Passphrase for TWK.DAT: ")
        s.type("not the passphrase")
        row = s.screen()[11]
        self.assertEqual(row.strip(), "\u2551 Passphrase for TWK.DAT: " + "*" * 18 +
                         " " * 26 + "\u2551")
        s.key("Enter")
        s.wait_for("Wrong passphrase. Passphrase for TWK.DAT:")
        s.key("Escape")
        s.wait_for(menu_start.DATA_PATH_PROMPT.rstrip())
        s.type(str(data) + "/")
        s.key("Enter")
        s.wait_for("Passphrase for TWK.DAT: ")
        # Guarded before the first keystroke: no core, no tracer of the same user.
        self.assertEqual(core_limit(s.pid()), (0, 0))
        s.type(PASSPHRASE)
        s.key("Enter")
        s.wait_for(menu_start.MENU)
        self.assertEqual(core_limit(s.pid()), (0, 0))
        s.type("7")
        self.assertEqual(s.wait_exit(), 0)

    def test_a_sealed_encoded_file_alone_is_asked_for_at_decoding_esc_waits(self):
        plain = card_model.file_bytes(CARDS)
        data = self.directory("cards", {"TWK.ENC": card_model.encode(plain, 77)})
        sealed_files.seal(data)
        s = self.start(data)
        s.wait_for(menu_start.MENU)  # no TWK.DAT: nothing asked yet
        s.type("6")
        s.wait_for("Enter selection:")
        s.type("2")
        s.key("Enter")
        s.wait_for("Enter seed number [1 - 254]:")
        s.type("77")
        s.key("Enter")
        s.wait_for("Insert data disk - press enter")
        s.key("Enter")
        s.wait_for("Passphrase for TWK.ENC: ")
        s.key("Escape")  # declined: the decoding waits for it
        s.wait_for("FILE IS SEALED. PRESS ENTER FOR ITS PASSPHRASE.")
        self.assertFalse((data / "TWK.DAT").exists())
        s.key("Enter")
        s.wait_for("Passphrase for TWK.ENC: ")
        s.type(PASSPHRASE)
        s.key("Enter")
        s.wait_for("File has been DECODED")
        s.type("N")
        s.wait_for("Enter selection:")
        s.type("3")
        s.key("Enter")
        s.wait_for(menu_start.MENU)
        s.type("7")
        self.assertEqual(s.wait_exit(), 0)
        sealed_files.assert_no_card_text([data], CARDS)
        self.assertEqual(sealed_files.unsealed(data),
                         {"TWK.DAT": plain, "TWK.ENC": card_model.encode(plain, 77)})

    def test_ctrl_c_at_the_box_breaks_as_at_every_typed_line(self):
        data = self.directory("cards", {"TWK.DAT": card_model.file_bytes(CARDS)})
        sealed_files.seal(data)
        sealed = (data / "TWK.DAT").read_bytes()
        s = self.start(data)
        s.wait_for("Passphrase for TWK.DAT: ")
        s.type("abc")
        s.key("C-c")
        s.wait_for("Passphrase for TWK.DAT: ****Break*")
        s.wait_for("Hit any key to return to system")
        for _ in range(20):  # keys typed during its short pause are dropped
            s.type("x")
            time.sleep(0.25)
            if not s.running():
                break
        self.assertEqual(s.wait_exit(), 130)
        self.assertIn("*Break*", s.text())
        self.assertEqual((data / "TWK.DAT").read_bytes(), sealed)

    def test_a_plain_register_asks_nothing_and_keeps_its_core_limit(self):
        data = self.directory("cards", {"TWK.DAT": card_model.file_bytes(CARDS)})
        s = self.start(data)
        s.wait_for(menu_start.MENU)
        self.assertEqual(core_limit(s.pid())[0], resource.RLIM_INFINITY)
        s.type("7")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual((data / "TWK.DAT").read_bytes(), card_model.file_bytes(CARDS))

    def test_a_broken_seal_is_never_read_nor_overwritten_and_a_good_copy_goes_on(self):
        good_plain = card_model.file_bytes(CARDS)
        data = self.directory("cards", {"TWK.DAT": good_plain})
        sealed_files.seal(data)
        good = (data / "TWK.DAT").read_bytes()
        damages = {
            "flipped magic": good[:3] + bytes([good[3] ^ 1]) + good[4:],
            "flipped salt": good[:30] + bytes([good[30] ^ 0x80]) + good[31:],
            "flipped content": good[:120] + bytes([good[120] ^ 4]) + good[121:],
            "cut": good[:-1],
            "extended": good + b"\0",
        }
        for what, broken in damages.items():
            with self.subTest(what):
                (data / "TWK.DAT").write_bytes(broken)
                s = self.start(data)
                if "content" in what or what in ("cut", "extended"):
                    s.wait_for("Passphrase for TWK.DAT: ")  # the header checks
                    s.type(PASSPHRASE)
                    s.key("Enter")
                s.wait_for(menu_start.MENU)
                s.type("1")
                s.wait_for("Send output to [S]creen or [P]rinter")
                s.type("s")
                s.wait_for("Insert data disk - press enter")
                s.key("Enter")
                s.wait_for("SEALED FILE DAMAGED. RESTORE AND PRESS ENTER.")
                self.assertNotIn("Gold Card", s.text())
                self.assertEqual((data / "TWK.DAT").read_bytes(), broken)
                (data / "TWK.DAT").write_bytes(good)
                s.key("Enter")
                if "content" not in what and what not in ("cut", "extended"):
                    s.wait_for("Passphrase for TWK.DAT: ")  # asked where it is first needed
                    s.type(PASSPHRASE)
                    s.key("Enter")
                s.wait_for("Gold Card")
                s.wait_for("Press ENTER to continue.")
                s.kill()
                self.assertEqual((data / "TWK.DAT").read_bytes(), good)


class Commands(Temporary):
    def test_export_and_import_on_a_sealed_register(self):
        plain = self.directory("plain", {"TWK.DAT": card_model.file_bytes(CARDS)})
        sealed = self.directory("sealed", {"TWK.DAT": card_model.file_bytes(CARDS)})
        sealed_files.seal(sealed)
        exported = command(["export", str(plain) + "/"])
        self.assertEqual(exported.returncode, 0, exported.stderr)
        from_sealed = command(["export", str(sealed) + "/"])
        self.assertEqual((from_sealed.returncode, from_sealed.stdout), (0, exported.stdout))
        refused = command(["export", str(sealed) + "/"], "not the passphrase")
        self.assertEqual(refused.returncode, 1)
        self.assertIn(b"TWK.DAT: sealed", refused.stderr)
        self.assertEqual(refused.stdout, b"")

        csv = self.root / "cards.csv"
        csv.write_bytes(exported.stdout)
        for directory in (plain, sealed):
            done = command(["import", str(csv), str(directory) + "/"])
            self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue((sealed / "TWK.DAT").read_bytes().startswith(MAGIC))
        sealed_files.assert_no_card_text([sealed], CARDS)
        self.assertEqual(sealed_files.unsealed(sealed)["TWK.DAT"],
                         (plain / "TWK.DAT").read_bytes())

    def test_seal_and_unseal_refuse_a_file_in_use_and_keep_it(self):
        data = self.directory("cards", {"TWK.DAT": card_model.file_bytes(CARDS),
                                        "TWK.ENC": b"\x05\x06 shifted"})
        with open(data / "TWK.DAT", "rb") as held:
            fcntl.flock(held, fcntl.LOCK_SH)  # as a running copy reading it
            refused = command(["seal", str(data) + "/"])
        self.assertEqual(refused.returncode, 1)
        self.assertIn(b"in use", refused.stderr)
        self.assertEqual((data / "TWK.DAT").read_bytes(), card_model.file_bytes(CARDS))
        sealed_files.seal(data)
        for name in ("TWK.DAT", "TWK.ENC"):
            self.assertEqual(os.stat(data / name).st_mode & 0o777, 0o600)
        with open(data / "TWK.DAT", "rb") as held:
            fcntl.flock(held, fcntl.LOCK_SH)
            refused = command(["unseal", str(data) + "/"])
        self.assertEqual(refused.returncode, 1)
        self.assertTrue((data / "TWK.DAT").read_bytes().startswith(MAGIC))
        done = command(["unseal", str(data) + "/"])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual((data / "TWK.DAT").read_bytes(), card_model.file_bytes(CARDS))
        self.assertEqual((data / "TWK.ENC").read_bytes(), b"\x05\x06 shifted")


if __name__ == "__main__":
    unittest.main()
