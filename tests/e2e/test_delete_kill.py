"""A kill -9 at a random moment of a delete's rewrite leaves the old file or the new one."""

import os
import random
import signal
import time
import unittest

from menu_start import MenuSession, card_line


class DeleteKilled(unittest.TestCase):
    def test_kill_during_rewrite_leaves_old_or_new_file(self):
        old = b"".join(card_line("Card%d" % i) for i in range(1, 60001))  # about 4.8 MB
        new = old[len(card_line("Card1")):]
        rng = random.Random(8)
        outcomes = set()
        for _ in range(8):
            with MenuSession(files={"TWK.DAT": old}) as s:
                s.type("5")
                s.wait_for("Enter credit card name:")
                s.type("Card1")
                s.key("Enter")
                s.wait_for("Delete this record Y/N:")
                s.type("y")
                s.key("Enter")
                time.sleep(rng.uniform(0.0, 1.5))
                s.signal(signal.SIGKILL)
                s.wait_exit()
                content = s.read("TWK.DAT")
                self.assertIn(content, (old, new), "a mix of %d bytes" % len(content))
                outcomes.add(content == new)
        # Not asserted: which outcome each kill gives depends on the machine's speed.
        print("outcomes (True = new file):", sorted(outcomes))


if __name__ == "__main__":
    unittest.main()
