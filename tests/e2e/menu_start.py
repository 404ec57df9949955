"""Shared steps of the operation tests: the program started in a fresh directory that is also
drive A:, brought past the title and the data path "A:" to the main menu; data file lines in
the program's record format."""

import os
import shutil
import tempfile

from harness import Session


class MenuSession(Session):
    """A Session waiting at the main menu; `path(name)` is a file of drive A:. The directory
    is removed on leaving the `with` block."""

    def __init__(self, env=None, files=None):
        self.dir = tempfile.mkdtemp(prefix="twk-ops-")
        for name, content in (files or {}).items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(content)
        full = {"TALLYWICK_DRIVE_A": self.dir}
        full.update(env or {})
        super().__init__(env=full, cwd=self.dir)
        try:
            self.wait_for("Press SpaceBar to continue")
            self.key("Space")
            self.wait_for("Enter Drive & Path for Data File:")
            self.type("A:")
            self.key("Enter")
            self.wait_for("*** MENU ***")
        except BaseException:
            self.kill()
            raise

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def kill(self):
        super().kill()
        shutil.rmtree(self.dir, ignore_errors=True)


def card_line(name, account="1234", fee="25", city="Springfield IL 62701"):
    """One record line as the program writes it."""
    return ('"%s","%s","1/99","PO Box 7","%s","555-0100",1500,%s\r\n'
            % (name, account, city, fee)).encode("latin-1")
