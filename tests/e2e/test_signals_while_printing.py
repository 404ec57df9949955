"""A print command that ignores SIGTERM neither hangs the program nor outlives it, and nothing
that a print command starts outlives its job."""

import os
import signal
import time
import unittest

from harness import assert_restored
from test_add_list import ProgramTest, record

HUNG = "|echo $$ >'{dir}/group'; trap '' TERM; sleep 1000"
# Leaves a process in a session of its own that ignores SIGTERM, its number in "left", before
# it takes the job.
STRAY = ("|setsid sh -c \"trap '' TERM; echo \\$\\$ >'{dir}/left'; exec sleep 1000\" & "
         "while [ ! -s '{dir}/left' ]; do sleep 0.01; done; ")


def commands_in_group(group):
    """The command names of the living processes in process group `group`."""
    names = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                head, tail = f.read().rsplit(")", 1)
        except OSError:
            continue
        fields = tail.split()
        if int(fields[2]) == group and fields[0] != "Z":
            names.append(head.split("(", 1)[1])
    return names


def living_in_group(group):
    return len(commands_in_group(group))


class HungPrintCommand(ProgramTest):
    def start_listing(self):
        s = self.launch({"TALLYWICK_LPT1": HUNG})
        self.write_cards([record("Gold", "1234", "1/84", "", "", "", 1500, 0)])
        self.start_printer_list(1)
        s.key("Enter")
        s.wait_for("Please wait......Printing")
        return s

    def wait_command_hangs(self):
        """Until the command, its SIGTERM ignored, sleeps."""
        deadline = time.monotonic() + 10
        while True:
            try:
                if "sleep" in commands_in_group(self.group()):
                    return
            except (OSError, ValueError):  # the group not written yet
                pass
            self.assertLess(time.monotonic(), deadline, "the print command did not start")
            time.sleep(0.01)

    def group(self):
        with open(os.path.join(self.dir, "group")) as f:
            return int(f.read())

    def test_sigterm_while_the_command_hangs(self):
        s = self.start_listing()
        self.wait_command_hangs()
        sent = time.monotonic()
        s.signal(signal.SIGTERM)
        s.wait_exit(timeout=10)  # the command would hang it for ever
        print("ended %.3f s after SIGTERM" % (time.monotonic() - sent))
        assert_restored(self, s)
        self.assertEqual(0, living_in_group(self.group()))

    def test_hung_command_is_not_ready(self):
        s = self.start_listing()
        # Ten stall limits of 3 s, then the stop.
        s.wait_for("DEVICE NOT READY", timeout=40)
        self.assertEqual(0, living_in_group(self.group()))



class StrayOfAPrintCommand(ProgramTest):
    def test_what_a_command_leaves_ends_with_its_job(self):
        cases = [
            ("the job succeeds", STRAY + "cat >/dev/null", "Press ENTER to continue."),
            ("the program ends by SIGTERM", STRAY + "trap '' TERM; sleep 1000",
             "Please wait......Printing"),
        ]
        for what, command, shown in cases:
            with self.subTest(what):
                s = self.launch({"TALLYWICK_LPT1": command})
                self.write_cards([record("Gold", "1234", "1/84", "", "", "", 1500, 0)])
                self.start_printer_list(1)
                s.key("Enter")
                s.wait_for(shown, timeout=10)
                left_file = os.path.join(self.dir, "left")
                deadline = time.monotonic() + 10
                while not os.path.exists(left_file) and time.monotonic() < deadline:
                    time.sleep(0.02)
                with open(left_file) as f:
                    left = int(f.read())
                self.addCleanup(kill_if_alive, left)
                if what == "the program ends by SIGTERM":
                    s.signal(signal.SIGTERM)
                    s.wait_exit(timeout=10)
                self.assertFalse(alive(left))
                s.kill()


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def kill_if_alive(pid):
    if alive(pid):
        os.kill(pid, signal.SIGKILL)


if __name__ == "__main__":
    unittest.main()
