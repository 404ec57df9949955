"""An encode or decode that is killed, or ended from a device prompt, leaves the data directory
exactly as it was: no new file, no temporary; a finished output is complete.
TWK_KILL_RUNS sets how many kills of each kind are made (a few by default)."""

import os
import random
import signal
import subprocess
import tempfile
import time
import unittest

import processes
from harness import assert_restored
from menu_start import MenuSession, card_line, choose_conversion
from test_add_list_errors import can_mount

RUNS = int(os.environ.get("TWK_KILL_RUNS", "3"))
SOURCE = b"".join(card_line("Card%d" % i) for i in range(1, 200001))  # about 16 MB
# Long enough that a kill within the first half second mostly meets the conversion running.
LONG = SOURCE * 4


def start_conversion(s, choice, seed="7"):
    s.type("6")
    choose_conversion(s, choice, seed)


def encoded(data, seed=7):
    table = bytes([0] + [(b + seed - 1) % 255 + 1 for b in range(1, 256)])
    return data.translate(table)


class InterruptedConversion(unittest.TestCase):
    def run_killed(self, files, choice, target, complete, sig, rng):
        """Starts the conversion, ends the program by `sig` at a random moment, and returns
        whether the output was already complete."""
        with MenuSession(files=files) as s:
            start_conversion(s, choice)
            time.sleep(rng.uniform(0.0, 0.5))
            s.signal(sig)
            s.wait_exit(timeout=10)
            names = sorted(os.listdir(s.dir))
            expected = sorted(set(files) | ({target} if target in names else set()))
            self.assertEqual(expected, names)
            for name, content in files.items():
                self.assertEqual(content, s.read(name), name)
            if target in names:
                self.assertEqual(complete, s.read(target))
                return True
            return False

    def test_killed_encode_and_decode(self):
        rng = random.Random(13)
        cases = [
            ("encode", {"TWK.DAT": LONG}, "1", "TWK.ENC", encoded(LONG)),
            ("decode", {"TWK.ENC": encoded(LONG)}, "2", "TWK.DAT", LONG),
        ]
        for name, files, choice, target, complete in cases:
            finished = sum(self.run_killed(files, choice, target, complete, signal.SIGKILL, rng)
                           for _ in range(RUNS))
            # Which moment each kill meets depends on the machine's speed.
            print("%s: %d kills, %d after the output was complete" % (name, RUNS, finished))


class SignalDuringConversion(unittest.TestCase):
    def test_ending_signals_end_the_conversion_at_once(self):
        source = LONG * 2
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT):
            with self.subTest(signal=sig.name), MenuSession(files={"TWK.DAT": source}) as s:
                start_conversion(s, "1")
                # The signal comes while the source is being read: the output cannot be
                # complete before the whole source has been read.
                deadline = time.monotonic() + 30
                while (processes.io_count(s.pid(), "rchar") or 0) < len(source) // 16:
                    self.assertLess(time.monotonic(), deadline, "the conversion never started")
                    time.sleep(0.001)
                read = processes.io_count(s.pid(), "rchar")
                sent = time.monotonic()
                s.signal(sig)
                self.assertLess(read, len(source), "the whole source was read before the signal")
                s.wait_exit(timeout=10)
                took = time.monotonic() - sent
                # Not asserted (timing is for make bench); what shows that the conversion was
                # cut short is that no output stands.
                print("%s: ended %.3f s after the signal" % (sig.name, took))
                self.assertEqual(["TWK.DAT"], os.listdir(s.dir))
                assert_restored(self, s)


@unittest.skipUnless(can_mount(), "needs root and tmpfs mounts")
class BreakAtDiskFull(unittest.TestCase):
    def test_ctrl_c_at_disk_full_leaves_no_output(self):
        mount = tempfile.mkdtemp(prefix="twk-disk-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs", mount],
                       check=True)
        self.addCleanup(os.rmdir, mount)
        self.addCleanup(subprocess.run, ["umount", "-l", mount])
        source = SOURCE[:150 * 1024]
        with open(os.path.join(mount, "TWK.DAT"), "wb") as f:
            f.write(source)
        with MenuSession(env={"TALLYWICK_DRIVE_A": mount}) as s:
            start_conversion(s, "1")
            s.wait_for("DISK FULL. REPLACE AND PRESS ENTER.", timeout=10)
            s.send_bytes(b"\x03")
            s.wait_for("Hit any key to return to system")
            time.sleep(0.8)  # keys typed during the pause before the wait are dropped
            s.key("Enter")
            s.wait_exit()
        self.assertEqual(["TWK.DAT"], os.listdir(mount))


if __name__ == "__main__":
    unittest.main()
