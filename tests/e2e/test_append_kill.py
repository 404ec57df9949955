"""A kill -9 while an import appends leaves the register as it was or with every new card, whole:
the next import then adds its cards to intact ones."""

import os
import signal
import subprocess
import tempfile
import unittest

import processes
from test_commands import BIN, HEADER, card_line

OLD = b"".join(card_line(b"Old%d" % i) for i in range(20000))  # about 1.6 MB
NEW_CARDS = [b"New%d" % i for i in range(30000)]
CSV = HEADER + b"\r\n" + b"".join(b"%s,4111 1111 1111 1111,1/84,PO Box 1,Austin TX 78701,"
                                   b"555-1234,1500,.5\r\n" % n for n in NEW_CARDS)
NEW = b"".join(card_line(n) for n in NEW_CARDS)


def written(pid):
    """Bytes the process has written so far, None once it has gone."""
    return processes.io_count(pid, "wchar")


class KilledImport(unittest.TestCase):
    def test_kill_at_each_stage_of_an_append_leaves_old_or_new_register(self):
        # Points of the write at which the kill lands: inside the appended cards (where an
        # append in place tears the register), and inside the copy of the old bytes.
        marks = [len(NEW) // 10, len(NEW) // 2, len(NEW) * 9 // 10, len(OLD) // 2,
                 len(OLD) + len(NEW) // 2]
        outcomes = []
        with tempfile.TemporaryDirectory() as d:
            csv = os.path.join(d, "in.csv")
            with open(csv, "wb") as f:
                f.write(CSV)
            data = os.path.join(d, "TWK.DAT")
            for mark in marks:
                with self.subTest(mark=mark):
                    with open(data, "wb") as f:
                        f.write(OLD)
                    p = subprocess.Popen([BIN, "import", csv, d + "/"], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, start_new_session=True)
                    try:
                        while (n := written(p.pid)) is not None and n < mark and p.poll() is None:
                            pass
                        os.killpg(p.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    finally:
                        p.kill()
                        p.wait(timeout=30)
                    with open(data, "rb") as f:
                        content = f.read()
                    self.assertTrue(content in (OLD, OLD + NEW), "a torn register of %d bytes"
                                    % len(content))
                    self.assertEqual(sorted(os.listdir(d)), ["TWK.DAT", "in.csv"])
                    outcomes.append(content == OLD + NEW)
            # The next import appends to whole cards.
            again = subprocess.run([BIN, "import", csv, d + "/"], capture_output=True, timeout=60)
            self.assertEqual(again.returncode, 0, again.stderr)
            with open(data, "rb") as f:
                self.assertEqual(f.read(), OLD + NEW * (2 if outcomes[-1] else 1))
        # Which stage each kill meets depends on the machine's speed.
        print("kills: %d, after the commit: %d" % (len(outcomes), sum(outcomes)))


if __name__ == "__main__":
    unittest.main()
