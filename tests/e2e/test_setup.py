"""What a newcomer's first commands rest on: the install script judges Debian packages, not
commands on PATH; a failed configure does not poison the next build; and no ctest test can run
for ever."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ["TALLYWICK_BIN"]).resolve().parent


class InstallScript(unittest.TestCase):
    """tools/install-deps.sh on a machine where dpkg knows every package but one, and a command
    of that package's name (or of a command it provides) is on PATH anyway."""

    def setUp(self):
        self.bin = tempfile.mkdtemp(prefix="twk-deps-")
        os.chmod(self.bin, 0o755)
        self.addCleanup(shutil.rmtree, self.bin, True)
        for command in ("convert", "vim", "cmake", "dpkg-buildflags", "Xvfb"):
            self.script(command, "exit 0")
        # A copy the unprivileged user can read wherever the checkout is (/root, say).
        self.install = os.path.join(self.bin, "install-deps.sh")
        shutil.copy(ROOT / "tools" / "install-deps.sh", self.install)

    def script(self, name, body):
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)

    def run_as_user(self, purpose, hidden):
        self.script("dpkg-query", 'for p; do case $p in -*|%s) ;; *) echo "installed $p";; '
                                  'esac; done' % hidden)
        env = dict(os.environ, PATH=self.bin + ":" + os.environ["PATH"])
        # Not root, so nothing is installed for real.
        user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] \
            if os.geteuid() == 0 else []
        return subprocess.run(user + ["bash", self.install, purpose],
                              env=env, capture_output=True, text=True, timeout=60)

    def test_a_missing_package_is_named_whatever_is_on_path(self):
        for purpose, hidden in (("build", "libsodium-dev"), ("build", "cmake"),
                                ("package", "dpkg-dev"), ("test", "imagemagick"),
                                ("test", "libegl1"), ("test", "xvfb"), ("bench", "vim")):
            with self.subTest(purpose=purpose, hidden=hidden):
                ran = self.run_as_user(purpose, hidden)
                self.assertEqual(0, ran.returncode, ran.stderr)
                self.assertIn("missing %s\n" % hidden, ran.stderr)
                self.assertIn("apt-get install --no-install-recommends %s\n" % hidden, ran.stderr)

    def test_nothing_said_when_all_is_there(self):
        for purpose in ("build", "package", "test", "bench", "fresh"):
            with self.subTest(purpose=purpose):
                ran = self.run_as_user(purpose, "no-such-package")
                self.assertEqual((0, ""), (ran.returncode, ran.stderr + ran.stdout))

    def test_a_package_of_another_purpose_is_not_asked_for(self):
        ran = self.run_as_user("build", "imagemagick")
        self.assertEqual((0, ""), (ran.returncode, ran.stderr))


class FailedConfigure(unittest.TestCase):
    def test_the_next_configure_starts_afresh(self):
        build = tempfile.mkdtemp(prefix="twk-configure-")
        self.addCleanup(shutil.rmtree, build, True)
        # A configure that failed half-way: a cache with a compiler that is not there, made by
        # another generator than the one the next configure picks.
        failed = subprocess.run(["cmake", "-S", str(ROOT), "-B", build, "-G", "Unix Makefiles",
                                 "-DCMAKE_CXX_COMPILER=/nonexistent/c++"],
                                capture_output=True, text=True, timeout=300)
        self.assertNotEqual(0, failed.returncode)
        self.assertTrue(os.path.exists(os.path.join(build, "CMakeCache.txt")))
        again = subprocess.run(["bash", str(ROOT / "tools" / "configure.sh"), build,
                                "-DTWK_TESTS=OFF"], capture_output=True, text=True, timeout=300)
        self.assertEqual(0, again.returncode, again.stdout + again.stderr)
        generated = "build.ninja" if shutil.which("ninja") else "Makefile"
        self.assertTrue(os.path.exists(os.path.join(build, generated)))

    def test_a_package_missing_at_the_first_configure_is_found_later(self):
        """`make run` configures before `make test` installs GoogleTest: the unit tests must
        not stay left out of that build directory."""
        build = tempfile.mkdtemp(prefix="twk-configure-")
        self.addCleanup(shutil.rmtree, build, True)
        first = subprocess.run(["bash", str(ROOT / "tools" / "configure.sh"), build,
                                "-DTWK_TESTS=OFF"], capture_output=True, text=True, timeout=300)
        self.assertEqual(0, first.returncode, first.stdout + first.stderr)
        kept = subprocess.run(["bash", str(ROOT / "tools" / "configure.sh"), build],
                              capture_output=True, text=True, timeout=300)
        self.assertEqual((0, ""), (kept.returncode, kept.stdout))
        # make test asks for the search again, after it installed its packages.
        again = subprocess.run(["bash", str(ROOT / "tools" / "configure.sh"), "--again", build,
                                "-DTWK_TESTS=ON"], capture_output=True, text=True, timeout=300)
        self.assertEqual(0, again.returncode, again.stdout + again.stderr)
        self.assertNotIn("GoogleTest not found", again.stdout)
        listed = subprocess.run(["grep", "-c", "^GTest_DIR:PATH=/", "CMakeCache.txt"], cwd=build,
                                capture_output=True, text=True)
        self.assertEqual("1", listed.stdout.strip())


class Timeouts(unittest.TestCase):
    def test_every_ctest_test_has_a_timeout(self):
        listed = subprocess.run(["ctest", "--show-only=json-v1"], cwd=BUILD, capture_output=True,
                                text=True, timeout=60, check=True)
        tests = json.loads(listed.stdout)["tests"]
        self.assertTrue(tests)
        for test in tests:
            timeouts = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
            with self.subTest(test=test["name"]):
                self.assertTrue(timeouts and timeouts[0] > 0, test.get("properties"))


if __name__ == "__main__":
    unittest.main()
