"""The one start-up walk of the end-to-end tests: title, Space, data path, main menu. Also the
program started in a fresh directory that is also drive A: and brought to the main menu with
the data path "A:"; data file lines in the program's record format."""

import os
import shutil
import tempfile

from harness import Session

TITLE = "Press SpaceBar to continue"
DATA_PATH_PROMPT = "Enter Drive & Path for Data File: "
MENU = "*** MENU ***"


def past_title(s, at_title=None):
    """From the title screen to the data-path prompt. `at_title`, when given, is called once
    the title stands, before the Space bar (to press keys that the title must ignore)."""
    s.wait_for(TITLE)
    if at_title:
        at_title()
    s.key("Space")
    s.wait_for(DATA_PATH_PROMPT.rstrip())


def to_menu(s, path, passphrase=None):
    """From the title screen to the main menu with the data path `path`, and `passphrase` at
    the box of a sealed register."""
    past_title(s)
    s.type(path)
    s.key("Enter")
    if passphrase is not None:
        s.wait_for("Passphrase for TWK.DAT: ")
        s.type(passphrase)
        s.key("Enter")
    s.wait_for(MENU)


class MenuSession(Session):
    """A Session waiting at the main menu; `path(name)` is a file of drive A:, `dir` its
    directory. `env` adds to the environment ("{dir}" in a value stands for that directory);
    the printers are unset unless given. The directory is removed on leaving the `with` block
    (or on kill)."""

    def __init__(self, env=None, files=None):
        self.dir = tempfile.mkdtemp(prefix="twk-ops-")
        for name, content in (files or {}).items():
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(content)
        full = {"TALLYWICK_DRIVE_A": self.dir, "TALLYWICK_LPT1": None,
                "TALLYWICK_LPT2": None, "TALLYWICK_LPT3": None}
        full.update({name: value if value is None else value.format(dir=self.dir)
                     for name, value in (env or {}).items()})
        try:
            super().__init__(env=full, cwd=self.dir)
            to_menu(self, "A:")
        except BaseException:
            self.kill()
            raise

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def kill(self):
        if hasattr(self, "socket"):
            super().kill()
        shutil.rmtree(self.dir, ignore_errors=True)


def card_line(name, account="1234", fee="25", city="Springfield IL 62701"):
    """One record line as the program writes it."""
    return ('"%s","%s","1/99","PO Box 7","%s","555-0100",1500,%s\r\n'
            % (name, account, city, fee)).encode("latin-1")


def choose_conversion(s, choice, seed):
    """At the encoding submenu: `choice` ("1" encode, "2" decode), `seed`, and Enter at the
    "Insert data disk" box, so that the conversion starts."""
    s.wait_for("Enter selection:")
    s.type(choice)
    s.key("Enter")
    s.wait_for("Enter seed number [1 - 254]:")
    s.type(seed)
    s.key("Enter")
    s.wait_for("Insert data disk - press enter")
    s.key("Enter")
