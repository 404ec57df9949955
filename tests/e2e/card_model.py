"""What the data files must hold, kept by the tests beside the real program: cards, their record
lines, the encoding of a file and the cards a delete keeps."""

import random
from dataclasses import dataclass

MAX_CARDS = 50


def written_number(value):
    """The written form of the few numbers the tests use: whole numbers and halves."""
    if value == int(value):
        return str(int(value))
    text = "%.1f" % value
    return text[1:] if text.startswith("0.") else text


@dataclass
class Card:
    name: str
    account: str
    expiration: str
    address: str
    city: str
    telephone: str
    credit: float
    fee: float

    def texts(self):
        return [self.name, self.account, self.expiration, self.address, self.city, self.telephone]

    def line(self):
        texts = ",".join('"%s"' % t for t in self.texts())
        return ('%s,%s,%s\r\n' % (texts, written_number(self.credit),
                                  written_number(self.fee))).encode("latin-1")


def file_bytes(cards):
    return b"".join(card.line() for card in cards)


def encode(data, seed):
    return bytes(b + seed - 255 if b + seed > 255 else b + seed for b in data)


def decode(data, seed):
    return bytes(e - seed + 255 if e - seed < 0 else e - seed for e in data)


def kept_after_delete(cards, name, answers):
    """The cards a delete leaves, when the matches it offers (among the first 50 kept cards)
    get `answers` in turn, True for a deletion. Returns (kept cards, number of questions)."""
    kept, asked, index = [], 0, 0
    while index < len(cards) and len(kept) < MAX_CARDS:
        card = cards[index]
        index += 1
        if card.name == name:
            delete = answers[asked] if asked < len(answers) else False
            asked += 1
            if delete:
                continue
        kept.append(card)
    return kept + cards[index:], asked


def matches_offered(cards, name):
    """The cards with `name` among the first 50 of the file, in file order (find and letter)."""
    return [card for card in cards[:MAX_CARDS] if card.name == name]


class CardMaker:
    """Random but well-formed cards; account numbers are unique so each card's detail screen
    can be told from another's."""

    NAMES = ["Gold Card", "Silver", "Fuel Card", "Store", "Travel Plus", "Club"]
    WORDS = ["Main", "Oak", "Street", "Box", "Suite", "North", "Road", "Plaza"]

    def __init__(self, rng: random.Random):
        self.rng = rng
        self.serial = 0

    def text(self, allow_comma=False):
        rng = self.rng
        words = [rng.choice(self.WORDS) for _ in range(rng.randint(1, 3))]
        if rng.random() < 0.3:
            words.insert(0, str(rng.randint(1, 9999)))
        text = " ".join(words)
        if allow_comma and rng.random() < 0.3:
            text += ", " + rng.choice(self.WORDS)
        return text

    def card(self):
        rng = self.rng
        self.serial += 1
        return Card(
            name=rng.choice(self.NAMES),
            account="%04d-%06d" % (rng.randint(1000, 9999), self.serial),
            expiration="%d/%d" % (rng.randint(1, 12), rng.randint(84, 99)),
            address="" if rng.random() < 0.1 else self.text(allow_comma=True),
            city=self.text(),
            telephone="800-555-%04d" % rng.randint(0, 9999),
            credit=float(rng.choice([0, 500, 1500, 2500, 99999, rng.randint(1, 20000)])),
            fee=rng.choice([0.0, 20.0, 45.5, float(rng.randint(0, 999))]),
        )
