"""The command line of the real binary: help, version, usage errors, export and import."""

import os
import subprocess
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

    def test_unknown_names_exit_2_with_usage_on_stderr(self):
        for args, line in [(["--frobnicate"], b"tallywick: unknown option '--frobnicate'\n"),
                           (["-x"], b"tallywick: unknown option '-x'\n"),
                           (["frobnicate"], b"tallywick: unknown command 'frobnicate'\n")]:
            with self.subTest(args=args):
                p = run(*args)
                self.assertEqual((p.returncode, p.stdout), (2, b""))
                self.assertEqual(p.stderr, line + run("--help").stdout)


if __name__ == "__main__":
    unittest.main()
