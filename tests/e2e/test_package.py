"""The Debian package: built from the install rules with Debian's hardening flags, it passes
lintian without errors or warnings and hardening-check, and holds what a Debian package must."""

import os
import shutil
import subprocess
import tempfile
import unittest

import processes

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TOOLS = ["cmake", "cpack", "dpkg-buildflags", "dpkg-shlibdeps", "dpkg-deb", "gzip"]


@unittest.skipUnless(all(shutil.which(t) for t in TOOLS), "needs cmake, cpack and dpkg-dev")
class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        old = os.umask(0o002)  # a group-writable umask must not leak into the package
        try:
            built = processes.run(["bash", os.path.join(SOURCE, "tools", "build-package.sh"),
                                   os.path.join(cls.tmp.name, "build"), "4"],
                                  capture_output=True, text=True, timeout=600)
        finally:
            os.umask(old)
        if built.returncode != 0:
            raise AssertionError("package build failed:\n" + built.stdout + built.stderr)
        cls.deb = built.stdout.split()[-1]
        cls.root = os.path.join(cls.tmp.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True,
                              text=True, check=True).stdout.strip()

    def test_control_and_contents(self):
        self.assertEqual(self.field("Package"), "tallywick")
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            version = next(l for l in f if l.startswith("project(")).split("VERSION ")[1].split()[0]
        self.assertEqual(self.field("Version"), version)
        self.assertIn("libc6", self.field("Depends"))
        self.assertRegex(self.field("Maintainer"), r"^[^<]+ <[^@>]+@[^>]+>$")
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True,
                                 check=True).stdout.splitlines()
        modes = {line.split()[-1].lstrip("."): line.split()[0] for line in listing}
        self.assertEqual(modes["/usr/bin/tallywick"], "-rwxr-xr-x")
        for path in ["/usr/share/man/man1/tallywick.1.gz", "/usr/share/doc/tallywick/copyright",
                     "/usr/share/doc/tallywick/changelog.gz",
                     "/usr/share/bash-completion/completions/tallywick"]:
            self.assertEqual(modes[path], "-rw-r--r--", path)
        self.assertTrue(all(m == "drwxr-xr-x" for p, m in modes.items() if p.endswith("/")), modes)
        binary = os.path.join(self.root, "usr", "bin", "tallywick")
        p = subprocess.run([binary, "--version"], capture_output=True, text=True)
        self.assertEqual((p.returncode, p.stdout), (0, "tallywick %s\n" % version))
        man = subprocess.run(["gzip", "-dc", os.path.join(self.root, "usr/share/man/man1/tallywick.1.gz")],
                             capture_output=True, text=True, check=True).stdout
        self.assertIn('"TALLYWICK %s"' % version, man)
        synopsis = man.split(".SH SYNOPSIS")[1].split(".SH DESCRIPTION")[0]
        for command in ["export", "import", "\\-\\-help", "\\-\\-version"]:
            self.assertIn(command, synopsis)

    @unittest.skipUnless(shutil.which("lintian"), "needs lintian")
    def test_lintian_finds_no_error_or_warning(self):
        p = processes.run(["lintian", "--no-tag-display-limit", self.deb], capture_output=True,
                          text=True, timeout=300)
        found = [l for l in p.stdout.splitlines() if l[:2] in ("E:", "W:")]
        self.assertEqual(found, [], p.stdout + p.stderr)

    @unittest.skipUnless(shutil.which("hardening-check"), "needs hardening-check (devscripts)")
    def test_hardening_check_passes(self):
        # Control flow protection is not among Debian 12's hardening flags.
        p = processes.run(["hardening-check", "--nocfprotection",
                           os.path.join(self.root, "usr", "bin", "tallywick")],
                          capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        for check in ["Position Independent Executable: yes", "Stack protected: yes",
                      "Fortify Source functions: yes", "Read-only relocations: yes",
                      "Immediate binding: yes"]:
            self.assertIn(check, p.stdout)


if __name__ == "__main__":
    unittest.main()
