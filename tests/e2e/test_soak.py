"""Soak: random operations with random keys against random data files, the files checked
against the model after every operation.

SOAK_SECONDS bounds the run (default 60), SOAK_SEALED_SECONDS the same soak on sealed registers
(default 30); SOAK_SEED repeats one (the seed is printed, and named in every failure)."""

import os
import random
import shutil
import signal
import sys
import tempfile
import time
import unittest
from pathlib import Path

import sealed_files
from card_model import CardMaker
from program_driver import ProgramDriver

EDITING_JUNK = ["Up", "Down", "F1", "PgUp", "Home", "Left", "Del", "Ins", "Tab"]


class Soak(unittest.TestCase):
    def test_random_operations(self):
        self.soak(float(os.environ.get("SOAK_SECONDS", "60")))

    def test_random_operations_on_sealed_registers(self):
        self.soak(float(os.environ.get("SOAK_SEALED_SECONDS", "30")), sealed_files.PASSPHRASE)

    def soak(self, seconds, passphrase=None):
        seed = int(os.environ.get("SOAK_SEED", str(int(time.time() * 1000) % 1000000007)))
        print("\nsoak: seed %d for %.0f s" % (seed, seconds), file=sys.stderr)
        rng = random.Random(seed)
        root = Path(tempfile.mkdtemp(prefix="twk-soak-"))
        self.addCleanup(shutil.rmtree, root, True)
        stats = {"operations": 0, "runs": 0, "ends": 0}
        deadline = time.monotonic() + seconds
        user = None
        try:
            while time.monotonic() < deadline:
                user = self.fresh_run(root, rng, stats, passphrase)
                while time.monotonic() < deadline and self.one_operation(user, rng, stats):
                    stats["operations"] += 1
                user.close()
        except Exception as failure:
            screen = user.screen() if user and user.program else ""
            raise AssertionError("soak seed %d failed in %s after %s: %s\n%s" % (
                seed, stats.get("last"), stats, failure, screen)) from failure
        finally:
            if user:
                user.close()
        keys = stats.get("keys", 0)
        print("soak: seed %d: %d operations, %d program runs, %d abrupt ends, %d keys" %
              (seed, stats["operations"], stats["runs"], stats["ends"], keys), file=sys.stderr)

    def fresh_run(self, root, rng, stats, passphrase=None):
        """A new data directory with a random data file (sealed with `passphrase` when given),
        and the program started in it."""
        stats["runs"] += 1
        data = root / ("run%d" % stats["runs"])
        data.mkdir()
        maker = CardMaker(rng)
        count = rng.choice([0, 1, 3, 8, 12, 25, 49, 50, 51, 60])
        cards = [maker.card() for _ in range(count)]
        user = ProgramDriver(data, cards, rng=rng,
                             env={"TALLYWICK_LPT1": str(root / ("printer%d" % stats["runs"]))},
                             passphrase=passphrase)
        user.maker = maker
        user.startup()
        return user

    def one_operation(self, user, rng, stats):
        """Runs one operation from the menu; False when the program has ended."""
        for _ in range(rng.randrange(3)):
            user.key(rng.choice(EDITING_JUNK))
        names = [card.name for card in (user.cards or [])] + ["Nobody", "gold card"]
        choice = rng.random()
        stats["keys"] = stats.get("keys", 0) + user.keys_sent
        user.keys_sent = 0
        stats["last"] = "operation %.3f" % choice
        if choice < 0.14:
            user.list_cards(printer=rng.random() < 0.3)
        elif choice < 0.28:
            user.find_card(rng.choice(names))
        elif choice < 0.46:
            user.add_cards([user.maker.card() for _ in range(rng.choice([0, 1, 2, 3]))])
        elif choice < 0.56:
            if user.cards and len(user.cards) <= 12:
                user.print_letters()
        elif choice < 0.76:
            user.delete_card(rng.choice(names))
        elif choice < 0.86:
            seed = rng.choice([1, 10, 16, 77, 200, 254])
            refused = rng.sample([13, 0, 255, 12.5, -3], rng.randrange(3))
            user.encoding(seed, delete_source=rng.random() < 0.5, refusals=refused)
            user.decoding(seed, delete_source=rng.random() < 0.5)
            user.leave_encoding()
        elif choice < 0.93:
            user.exit_program()
            return False
        else:
            self.abrupt_end(user, rng)
            stats["ends"] += 1
            return False
        return True

    def abrupt_end(self, user, rng):
        """Ends the program at a prompt by Ctrl+C, SIGTERM or SIGHUP, with cards typed but not
        saved: the data file must be exactly as before."""
        user.choose("3", "Type END to exit")
        user.wait_entry(1)
        user.type_card(user.maker.card())
        user.wait_for("Is data correct (Y/N)")
        user.type("Y")
        user.wait_entry(2)
        way = rng.choice(["ctrl-c", "term", "hup"])
        if way == "ctrl-c":
            user.key("Ctrl+C")
            user.wait_for("*Break*")
            user.press_to_return()
            self.assertEqual(user.wait_exit(), 130)
        else:
            sig = signal.SIGTERM if way == "term" else signal.SIGHUP
            user.signal(sig)
            self.assertEqual(user.wait_exit(), 128 + sig)
        user.check_files()


if __name__ == "__main__":
    unittest.main()
