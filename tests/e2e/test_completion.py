"""Bash completion of the command line: commands, options and format names, run in a real bash
with the completion script that the install puts in place."""

import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../packaging",
                      "tallywick.bash-completion")


def complete(line, cwd):
    """The words bash offers for the last word of `line` (split as bash splits it)."""
    program = ('source "$1"; read -ra COMP_WORDS <<< "$2"; '
               '[[ $2 == *" " ]] && COMP_WORDS+=(""); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); '
               '_tallywick; printf "%s\\n" "${COMPREPLY[@]}"')
    ran = subprocess.run(["bash", "--norc", "-c", program, "bash", SCRIPT, line], cwd=cwd,
                         capture_output=True, text=True, timeout=30)
    if ran.returncode != 0 or ran.stderr:
        raise AssertionError("bash: %d %s" % (ran.returncode, ran.stderr))
    return sorted(w for w in ran.stdout.split("\n") if w)


@unittest.skipUnless(shutil.which("bash"), "bash is not installed")
class Completion(unittest.TestCase):
    def test_commands_options_and_formats(self):
        with tempfile.TemporaryDirectory() as cwd:
            os.mkdir(os.path.join(cwd, "cards"))
            open(os.path.join(cwd, "cards.csv"), "w").close()
            cases = [
                ("tallywick ", ["--help", "--version", "export", "import", "merge", "seal",
                                "unseal"]),
                ("tallywick ex", ["export"]),
                ("tallywick --v", ["--version"]),
                ("tallywick export --", ["--format", "--help", "--output"]),
                ("tallywick import --", ["--format", "--group", "--help"]),
                ("tallywick seal -", ["--help"]),
                ("tallywick merge --d", ["--dry-run"]),
                ("tallywick export -f ", ["bitwarden", "csv", "json", "keepass"]),
                ("tallywick export --format j", ["json"]),
                ("tallywick export --format = b", ["bitwarden"]),
                ("tallywick import -f ", ["csv", "keepass"]),
                ("tallywick import --group ", []),
                ("tallywick import ca", ["cards", "cards.csv"]),
                ("tallywick export -o ca", ["cards", "cards.csv"]),
                ("tallywick frobnicate ", []),
            ]
            for line, offered in cases:
                with self.subTest(line=line):
                    self.assertEqual(offered, complete(line, cwd))


if __name__ == "__main__":
    unittest.main()
