"""A machine without the test packages still builds and runs the program: GoogleTest made
unfindable, the configure says once that the unit tests are skipped, the build succeeds and the
program it made starts and reaches its menu."""

import os
import shutil
import tempfile
import unittest
from pathlib import Path

import processes

ROOT = Path(__file__).resolve().parents[2]


class BuildWithoutTestPackages(unittest.TestCase):
    def test_configure_build_and_start_without_googletest(self):
        build = Path(tempfile.mkdtemp(prefix="twk-nogtest-"))
        self.addCleanup(shutil.rmtree, build, True)
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        configure = processes.run(
            ["cmake", "-S", str(ROOT), "-B", str(build), *generator, "-DCMAKE_BUILD_TYPE=Release",
             "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"],
            capture_output=True, text=True, timeout=120)
        self.assertEqual(configure.returncode, 0, configure.stdout + configure.stderr)
        self.assertEqual(configure.stdout.count("GoogleTest not found: the unit tests are skipped"),
                         1, configure.stdout)
        jobs = str(min(4, os.cpu_count() or 1))
        built = processes.run(["cmake", "--build", str(build), "-j", jobs],
                              capture_output=True, text=True, timeout=600)
        self.assertEqual(built.returncode, 0, built.stdout[-4000:] + built.stderr[-4000:])
        self.assertEqual(list(build.glob("*_tests")), [])

        with tempfile.TemporaryDirectory() as cwd:
            env = {k: v for k, v in os.environ.items() if not k.startswith("TALLYWICK_")}
            ran = processes.run([str(build / "tallywick")], input=b" C:\r7", cwd=cwd, env=env,
                                capture_output=True, timeout=20)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        self.assertIn(b"*** MENU ***", ran.stdout)


if __name__ == "__main__":
    unittest.main()
