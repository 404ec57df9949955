"""A user at the keyboard of the real program: each method walks one screen or one operation,
waiting for the text that shows the program got there, and keeps the model of what the data
files must hold (card_model). The journey and soak tests are built from these."""

import random
import time
from pathlib import Path

import card_model
import menu_start
import sealed_files
from harness import Session

# The tmux names of the keys the tests press: tmux sends its own sequences for them.
KEYS = {
    "Enter": "Enter", "Esc": "Escape", "Backspace": "BSpace", "Tab": "Tab",
    "Left": "Left", "Right": "Right", "Up": "Up", "Down": "Down", "Home": "Home", "End": "End",
    "Ins": "IC", "Del": "DC", "Ctrl+Left": "C-Left", "Ctrl+Right": "C-Right",
    "Ctrl+End": "C-End", "F1": "F1", "PgUp": "PPage", "Ctrl+C": "C-c",
}


class ProgramDriver:
    def __init__(self, workdir, cards=None, rng=None, env=None, passphrase=None):
        self.workdir = Path(workdir)
        # What TWK.DAT must hold; None when it must not exist.
        self.cards = None if cards is None else list(cards)
        self.encoded = None  # what TWK.ENC must hold, None when it must not exist
        self.rng = rng or random.Random(0)
        self.env = dict(env or {})
        self.program = None
        self.printer_jobs = 0  # listings and letters printed on LPT1 so far
        self.keys_sent = 0
        # A sealed register: its passphrase, typed in the box after the data path; the files
        # are checked through a sealed copy, and the data directory and TMPDIR for card text.
        self.passphrase = passphrase
        self.cards_seen = list(self.cards or [])
        if cards is not None:
            self.data_path().write_bytes(card_model.file_bytes(self.cards))
        if passphrase:
            sealed_files.seal(self.workdir, passphrase)
            self.tmpdir = Path(self.env.setdefault("TMPDIR", str(self.workdir) + ".tmp"))
            self.tmpdir.mkdir(exist_ok=True)

    # -- the terminal ------------------------------------------------------------------

    def start(self):
        self.program = Session(env=self.env, cwd=str(self.workdir))

    def rows(self):
        return self.program.screen()

    def row(self, n):
        """Row n (1-25) of the screen, trailing blanks removed."""
        return self.rows()[n - 1]

    def screen(self):
        return self.program.text()

    def wait_for(self, text, timeout=15.0):
        self.program.wait_for(text, timeout)

    def wait_until(self, predicate, what, timeout=15.0):
        try:
            self.program.wait_until(lambda lines: predicate(), timeout)
        except AssertionError as e:
            raise AssertionError("waited for %s: %s" % (what, e)) from None

    def type(self, text):
        """Types `text` as bytes (a CR in it is Enter)."""
        self.keys_sent += len(text)
        self.program.send_bytes(text.encode("latin-1"))

    def key(self, name):
        self.keys_sent += 1
        self.program.key(KEYS[name])
        if name == "Esc":
            time.sleep(0.12)  # a lone Esc is told from a sequence by the pause after it

    def wait_exit(self, timeout=15.0):
        return self.program.wait_exit(timeout)

    def press_to_return(self):
        """Answers "Hit any key to return to system": keys typed during its short pause are
        dropped, so press until the program ends."""
        self.wait_for("Hit any key to return to system")
        for _ in range(20):
            self.type("x")
            time.sleep(0.25)
            if not self.program.running():
                return

    def signal(self, sig):
        self.program.signal(sig)

    # -- files -------------------------------------------------------------------------

    def data_path(self):
        return self.workdir / "TWK.DAT"

    def enc_path(self):
        return self.workdir / "TWK.ENC"

    def printer_path(self):
        return Path(self.env["TALLYWICK_LPT1"])

    def check_files(self):
        """The data files hold exactly what the model says and nothing half written stands
        beside them; a sealed register's files are all sealed, and no file in its directory
        or its TMPDIR holds the text of any card it has had."""
        if self.passphrase:
            sealed_files.assert_no_card_text([self.workdir, self.tmpdir], self.cards_seen)
            plain = sealed_files.unsealed(self.workdir, self.passphrase)
        else:
            plain = {name: (self.workdir / name).read_bytes()
                     for name in ("TWK.DAT", "TWK.ENC") if (self.workdir / name).exists()}
        if self.cards is None:
            assert "TWK.DAT" not in plain, "TWK.DAT should not exist"
        else:
            assert plain.get("TWK.DAT") == card_model.file_bytes(self.cards), \
                "TWK.DAT differs from the model"
        if self.encoded is None:
            assert "TWK.ENC" not in plain, "TWK.ENC should not exist"
        else:
            assert plain.get("TWK.ENC") == self.encoded, "TWK.ENC differs"
        if self.printer_jobs:  # every job ends with one form feed: none lost, none twice
            printed = self.printer_path().read_bytes()
            assert printed.count(b"\x0c") == self.printer_jobs, "printer jobs differ"
        allowed = {"TWK.DAT", "TWK.ENC"}
        stray = [p.name for p in self.workdir.iterdir() if p.name not in allowed]
        assert not stray, "files left behind: %s" % stray

    # -- answering in a line -----------------------------------------------------------

    def reply(self, text, edit=True):
        """Types `text` as a reply and Enter, sometimes through editing keys that give the
        same reply."""
        rng = self.rng
        way = rng.randrange(6) if edit and text else 0
        if way == 1:  # a typo taken back with Backspace
            cut = rng.randrange(len(text) + 1)
            self.type(text[:cut] + "#")
            self.key("Backspace")
            self.type(text[cut:])
        elif way == 2:  # the end first, then the start inserted at Home
            cut = rng.randrange(len(text) + 1)
            self.type(text[cut:])
            self.key("Home")
            self.key("Ins")
            self.type(text[:cut])
        elif way == 3:  # something else, erased with Esc
            self.type("wrong reply")
            self.key("Esc")
            self.type(text)
        elif way == 4:  # a stray character deleted with Del
            cut = rng.randrange(len(text) + 1)
            self.type(text[:cut] + "@" + text[cut:])
            for _ in range(len(text) - cut + 1):
                self.key("Left")
            self.key("Del")
        else:
            self.type(text)
        self.key("Enter")

    def text_reply(self, value):
        """The reply that gives `value` as one text: quoted when it holds a comma."""
        return '"%s"' % value if "," in value else value

    def junk(self, allowed="abcxyz089 ", count=None):
        """Keys that the screen at hand ignores."""
        for _ in range(self.rng.randrange(3) if count is None else count):
            self.type(self.rng.choice(allowed))

    # -- screens -----------------------------------------------------------------------

    def through_title(self):
        """Past the title, with keys it must ignore typed first."""
        menu_start.past_title(self.program, at_title=lambda: self.junk("abc\r"))
        self.keys_sent += 1  # the Space bar

    def give_data_path(self, path=None):
        self.reply(path or str(self.workdir) + "/")
        if self.passphrase:
            self.wait_for("Passphrase for TWK.DAT: ")
            self.type(self.passphrase + "\r")
        self.wait_for(menu_start.MENU)

    def startup(self):
        self.start()
        self.through_title()
        self.give_data_path()

    def choose(self, digit, first_text):
        self.junk()
        self.type(digit)
        self.wait_for(first_text)

    def back_at_menu(self):
        self.wait_for("*** MENU ***")
        self.check_files()

    def exit_program(self):
        self.choose_exit()
        status = self.wait_exit()
        assert status == 0, "exit status %s" % status
        self.check_files()

    def choose_exit(self):
        self.junk()
        self.type("7")

    # -- operations ----------------------------------------------------------------------

    def list_cards(self, printer=False):
        """Menu 1 on the screen (paging with Enter, sometimes Esc) or on printer 1."""
        self.choose("1", "Send output to [S]creen or [P]rinter")
        self.junk("xq\r")
        if printer:
            self.type(self.rng.choice("Pp"))
            self.wait_for("Use Printer Number [ 1 - 3 ]:")
            self.reply("1", edit=False)
            self.wait_for("Insert data disk - press enter")
            self.key("Enter")
            self.wait_for("Turn on printer and press ENTER")
            self.key("Enter")
        else:
            self.type(self.rng.choice("Ss"))
            self.wait_for("Insert data disk - press enter")
            self.key("Enter")
        shown = self.cards[:card_model.MAX_CARDS]
        if not printer:
            for page_start in range(10, len(shown), 10):
                self.wait_for("Press ENTER to continue - ESCAPE key to exit")
                self.junk("ab ")
                if self.rng.random() < 0.2:
                    self.key("Esc")
                    self.back_at_menu()
                    return
                self.key("Enter")
                self.wait_for(shown[page_start].account)
        self.wait_for("Press ENTER to continue.")
        if printer:
            self.printer_jobs += 1
        self.junk("ab")
        self.key("Enter")
        self.back_at_menu()

    def find_card(self, name, answers=None):
        """Menu 2: answers each match offered with Y or another key (random when not given).
        Returns the number of matches offered."""
        self.choose("2", "Enter credit card name:")
        self.reply(self.text_reply(name))
        offered = card_model.matches_offered(self.cards, name)
        for k, card in enumerate(offered):
            self.wait_for("Account #: " + card.account)
            self.wait_for("Is this the record Y/N:")
            answer = answers[k] if answers else self.rng.choice("YyNnx\r")
            self.type(answer)
            if answer in "Yy":
                self.back_at_menu()
                return k + 1
            if k + 1 < len(offered):
                next_account = offered[k + 1].account
                self.wait_until(lambda: "Account #: " + next_account in self.screen(),
                                "the next match")
        self.wait_for("End of File.")
        self.back_at_menu()
        return len(offered)

    def add_cards(self, new_cards, refuse_first=False):
        """Menu 3: types each card (once refused and typed again when asked), then END."""
        self.choose("3", "Type END to exit")
        for number, card in enumerate(new_cards, start=1):
            attempts = 2 if refuse_first or self.rng.random() < 0.1 else 1
            for attempt in range(attempts):
                self.wait_entry(number)
                self.type_card(card)
                self.wait_for("Is data correct (Y/N)")
                if attempt + 1 < attempts:
                    self.type(self.rng.choice("Nn\rx"))
                else:
                    self.type(self.rng.choice("Yy"))
        number = len(new_cards) + 1
        self.wait_entry(number)
        self.reply(self.rng.choice(["END", "end"]), edit=False)
        self.wait_for("Insert data disk - press enter")
        self.junk("ab")
        self.key("Enter")
        if self.cards is None:
            self.cards = []
        self.cards.extend(new_cards)
        self.cards_seen.extend(new_cards)
        self.back_at_menu()

    def wait_entry(self, number):
        """The form for `number`, freshly cleared."""
        self.wait_until(lambda: self.row(4) == "Entry # : %d" % number and
                        self.row(6) == "Name of credit card:", "entry %d" % number)

    def type_card(self, card, empty_zero=None):
        """Types the eight fields; a zero is typed as an empty reply when `empty_zero` (random
        when None)."""
        prompts = ["Name of credit card:", "Account number:", "Expiration date (EX. 1/84):",
                   "Company P.O. or street address:", "City State and Zip code",
                   "Telephone number:"]
        for prompt, value in zip(prompts, card.texts()):
            self.wait_for(prompt)
            if "," in value and self.rng.random() < 0.3:
                self.reply(value, edit=False)  # refused for its comma, then typed quoted
                self.wait_for("Redo from start")
            self.reply(self.text_reply(value))
        for prompt, value in (("Credit line:", card.credit), ("Credit card annual fee:", card.fee)):
            self.wait_for(prompt)
            empty = self.rng.random() < 0.5 if empty_zero is None else empty_zero
            self.reply("" if value == 0 and empty else card_model.written_number(value))

    def delete_card(self, name, answers=None):
        """Menu 5: each match offered gets an answer; True deletes (typed as Y, y or " Y "),
        False keeps (N, Yes, empty). A delete reads until the end of the file or until it
        keeps 50 cards; every card after those stays as it was."""
        self.choose("5", "Enter credit card name:")
        self.reply(self.text_reply(name))
        kept, index, decisions = [], 0, []
        while index < len(self.cards) and len(kept) < card_model.MAX_CARDS:
            card = self.cards[index]
            index += 1
            if card.name == name:
                delete = answers[len(decisions)] if answers else self.rng.random() < 0.5
                decisions.append(delete)
                self.wait_for("Account #: " + card.account)
                self.wait_for("Delete this record Y/N:")
                self.reply(self.rng.choice(["Y", "y", " Y "]) if delete else
                           self.rng.choice(["N", "n", "Yes", ""]), edit=False)
                if delete:
                    continue
            kept.append(card)
        self.wait_for("End of File.")
        self.wait_for("Press ENTER to continue")
        assert ("Record Deleted" in self.screen()) == bool(decisions and decisions[-1])
        self.cards = kept + self.cards[index:]
        self.junk("ab")
        self.key("Enter")
        self.back_at_menu()
        return decisions

    def print_letters(self, answers=None, loss=None):
        """Menu 4 on printer 1: the sender, then a letter for each card answered other than N."""
        self.choose("4", "Your name:")
        sender = ["Pat Doe", "12 Elm Street", "Springfield", "IL 62701", "May 1 1990"]
        prompts = ["Your name:", "Street or post office:", "City:", "State & zip code:",
                   "Today's date (Ex: May 1 1990):"]
        for prompt, value in zip(prompts, sender):
            self.wait_for(prompt)
            self.reply(value)
        self.wait_for("Use Printer Number [ 1 - 3 ]:")
        self.reply("1", edit=False)
        self.wait_for("Turn on printer and press ENTER")
        self.key("Enter")
        self.wait_for("Insert data disk - press enter")
        self.key("Enter")
        printed = 0
        for k, card in enumerate(self.cards[:card_model.MAX_CARDS]):
            self.wait_for("Account #: " + card.account)
            self.wait_for("Print letter for this Record Y/N:")
            answer = answers[k] if answers else self.rng.choice(["N", "no", "Y", ""])
            self.reply(answer, edit=False)
            if not answer.lower().startswith("n"):
                self.wait_for("Was card lost or distroyed:")
                self.reply(loss or self.rng.choice(["lost", "destroyed"]))
                printed += 1
        self.wait_for("End of file")
        self.printer_jobs += printed
        self.back_at_menu()
        return printed

    def encoding(self, seed, delete_source, refusals=()):
        """Menu 6, 1: encodes TWK.DAT with `seed` (after the refused seeds given) and answers
        the deletion question; ends in the submenu."""
        self.choose("6", "1 - Encode File")
        self.convert("1", seed, delete_source, refusals, "File has been ENCODED")
        self.encoded = card_model.encode(card_model.file_bytes(self.cards), seed)
        self.encoded_cards = list(self.cards)
        if delete_source:
            self.cards = None

    def decoding(self, seed, delete_source, refusals=()):
        """Choice 2 of the submenu, which must be on the screen; `seed` is the encoding's."""
        self.convert("2", seed, delete_source, refusals, "File has been DECODED")
        assert card_model.decode(self.encoded, seed) == card_model.file_bytes(self.encoded_cards)
        self.cards = list(self.encoded_cards)
        if delete_source:
            self.encoded = None

    def convert(self, choice, seed, delete_source, refusals, done_text):
        self.wait_for("Enter selection:")
        self.reply(choice, edit=False)
        for refused in list(refusals) + [seed]:
            self.wait_until(self.seed_prompt_empty, "the seed prompt")
            self.reply(str(refused), edit=False)
            if refused != seed:
                self.wait_until(self.seed_prompt_empty, "the seed screen again")
        self.wait_for("Insert data disk - press enter")
        self.key("Enter")
        self.wait_for(done_text, timeout=60)
        self.type("Y" if delete_source else self.rng.choice("Nnx"))
        self.wait_for("Enter selection:")

    def seed_prompt_empty(self):
        prompt, _, rest = self.row(12).partition("Enter seed number [1 - 254]:")
        return prompt and rest.strip() == "\u2551"

    def leave_encoding(self):
        self.reply("3", edit=False)
        self.back_at_menu()

    def close(self):
        if self.program:
            self.program.kill()
            self.program = None
