"""Sealed registers for the end-to-end tests: sealing a directory and reading a sealed one back
through the program's own commands, and the check that no file holds a card's text."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

MAGIC = b"\x1aTWKSEAL"
PASSPHRASE = "a sealed register"
REGISTER_FILES = ("TWK.DAT", "TWK.ENC")


def command(args, passphrase=PASSPHRASE, cwd=None):
    """Runs `tallywick ARGS` with `passphrase` on the descriptor TALLYWICK_PASSPHRASE_FD names;
    returns the finished process (stdout and stderr as bytes)."""
    read_end, write_end = os.pipe()
    os.write(write_end, passphrase.encode("utf-8") + b"\n")
    os.close(write_end)
    env = dict(os.environ, TALLYWICK_PASSPHRASE_FD=str(read_end))
    try:
        return subprocess.run([os.environ["TALLYWICK_BIN"]] + list(args), env=env, cwd=cwd,
                              pass_fds=(read_end,), capture_output=True, timeout=60)
    finally:
        os.close(read_end)


def seal(directory, passphrase=PASSPHRASE):
    done = command(["seal", str(directory) + "/"], passphrase)
    assert done.returncode == 0, done.stderr


def unsealed(directory, passphrase=PASSPHRASE):
    """The plain bytes of the register files of sealed `directory`, by name, read by unsealing
    a copy (the directory itself stays as it is). Every register file there must be sealed."""
    copy = Path(tempfile.mkdtemp(prefix="twk-unseal-"))
    try:
        for name in REGISTER_FILES:
            path = Path(directory) / name
            if path.exists():
                assert path.read_bytes().startswith(MAGIC), "%s is not sealed" % name
                shutil.copy(path, copy / name)
        done = command(["unseal", str(copy) + "/"], passphrase)
        assert done.returncode == 0, done.stderr
        return {p.name: p.read_bytes() for p in copy.iterdir()}
    finally:
        shutil.rmtree(copy, ignore_errors=True)


def card_texts(cards):
    """The texts of `cards` long enough that random bytes never hold them by chance."""
    return {t.encode("latin-1") for card in cards for t in card.texts() if len(t) >= 6}


def assert_no_card_text(directories, cards):
    """No file under `directories` holds one of the texts of `cards`."""
    texts = card_texts(cards)
    for directory in directories:
        for root, _, files in os.walk(directory):
            for name in files:
                try:
                    data = (Path(root) / name).read_bytes()
                except OSError:
                    continue
                for text in texts:
                    assert text not in data, "%s holds %r" % (Path(root) / name, text)
