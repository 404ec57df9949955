#include "console/read_item.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "console/error.h"
#include "platform/text/byte_words.h"

namespace twk {

namespace {

constexpr std::uint8_t kQuote = 34;
constexpr std::uint8_t kComma = 44;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kBlank = 32;

enum class Ending { kComma, kReturn, kEnd, kQuoteOrBlank };

// Takes `n` more kept bytes of the item into `text`. An item longer than kMaxItemBytes is
// a damaged file (no field the program writes is longer than a typed reply), and its bytes
// are never held.
void Keep(Channel& ch, std::string* text, std::size_t n) {
  if (text->size() + n > kMaxItemBytes) RaiseError(ErrorCode::kInputPastEnd);
  ch.TakeInto(*text, n);
}

void KeepByte(std::string* text, char b) {
  if (text->size() + 1 > kMaxItemBytes) RaiseError(ErrorCode::kInputPastEnd);
  text->push_back(b);
}

void SkipBlanks(Channel& ch) {
  while (ch.Peek() == kBlank) ch.Advance();
}

// Consumes what follows the item, by what ended it.
void ConsumeEnding(Channel& ch, Ending ending) {
  switch (ending) {
    case Ending::kComma:
    case Ending::kEnd:
      return;
    case Ending::kReturn:
      if (ch.Peek() == kLineFeed) ch.Advance();
      return;
    case Ending::kQuoteOrBlank:
      SkipBlanks(ch);
      if (auto b = ch.Peek(); b == kComma) {
        ch.Advance();
      } else if (b == kReturn) {
        ch.Advance();
        if (ch.Peek() == kLineFeed) ch.Advance();
      }
      return;
  }
}

Ending ReadQuoted(Channel& ch, std::string* text) {
  ch.Advance();  // the opening quote
  for (;;) {
    // Whole runs of ordinary bytes at a time, straight from the buffer.
    auto bytes = ch.Available();
    if (bytes.empty()) return Ending::kEnd;
    auto stop = std::find_if(bytes.begin(), bytes.end(),
                             [](std::uint8_t b) { return b == kQuote || b == 0; });
    Keep(ch, text, static_cast<std::size_t>(stop - bytes.begin()));
    if (stop == bytes.end()) continue;
    ch.Advance();
    if (*stop == kQuote) return Ending::kQuoteOrBlank;
  }
}

Ending ReadUnquoted(Channel& ch, ItemKind kind, std::string* text) {
  bool afterLineFeed = false;
  for (;;) {
    // Whole runs of ordinary bytes at a time, straight from the buffer.
    auto bytes = ch.Available();
    auto stop = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) {
      return b == kComma || b == kReturn || b == kLineFeed || b == kBlank || b == 0;
    });
    if (stop != bytes.begin()) {
      Keep(ch, text, static_cast<std::size_t>(stop - bytes.begin()));
      afterLineFeed = false;
    }
    auto b = ch.Peek();
    if (!b) return Ending::kEnd;
    ch.Advance();
    switch (*b) {
      case kComma:
        return Ending::kComma;
      case kReturn:
        if (!afterLineFeed) return Ending::kReturn;
        afterLineFeed = false;
        continue;
      case kLineFeed:
        afterLineFeed = true;
        if (kind == ItemKind::kNumber) KeepByte(text, '\n');
        continue;
      case kBlank:
        if (kind == ItemKind::kNumber) return Ending::kQuoteOrBlank;
        break;
      case 0:
        continue;
      default:
        break;
    }
    afterLineFeed = false;
    KeepByte(text, static_cast<char>(*b));
  }
}

// What a scan of a quoted text finds: its closing quote (nullptr when the bytes end first),
// and what lies before it: only codes 32-126, a comma, a byte 0.
struct TextScan {
  const std::uint8_t* close = nullptr;
  bool ascii = true;
  bool comma = false;
  bool zero = false;
};

// Scans the text whose opening quote is at `open`, 16 bytes at a time from the quote itself,
// so a short text takes one step.
TextScan ScanQuoted(const std::uint8_t* open, const std::uint8_t* end) {
  TextScan scan;
  const std::uint8_t* at = open;
  // The opening quote is passed over; it is neither a comma nor outside 32-126.
  std::uint32_t skip = 1;
  for (; end - at >= 16; at += 16, skip = 0) {
    const block16::Bytes bytes = block16::Load(at);
    const std::uint32_t quotes = block16::BytesOf(bytes, kQuote) & ~skip;
    const std::uint32_t before = quotes != 0 ? (1u << std::countr_zero(quotes)) - 1 : 0xFFFF;
    if (const std::uint32_t other = block16::NotPrintableAscii(bytes) & before) {
      // Rare: only then is a byte 0 looked for (it is outside 32-126 too).
      scan.ascii = false;
      scan.zero = scan.zero || (block16::BytesOf(bytes, 0) & other) != 0;
    }
    scan.comma = scan.comma || (block16::BytesOf(bytes, kComma) & before) != 0;
    if (quotes != 0) {
      scan.close = at + std::countr_zero(quotes);
      return scan;
    }
  }
  // The last bytes of the buffer, one at a time.
  for (at += skip; at < end; ++at) {
    if (*at == kQuote) {
      scan.close = at;
      return scan;
    }
    scan.ascii = scan.ascii && *at >= 32 && *at < 127;
    scan.comma = scan.comma || *at == kComma;
    scan.zero = scan.zero || *at == 0;
  }
  return scan;
}

// How many of the 8 bytes at `at` are digits before the first that is not, and, when fewer
// than 8, their value in `value`. The bytes as one word, the first the lowest.
std::size_t LeadingDigits(const std::uint8_t* at, std::uint32_t& value) {
  const std::uint64_t codes = words::Load(at) ^ (words::kEachByte * '0');
  // A byte above 9 gets its high bit from the sum or has it already; a carry runs only upwards,
  // from a byte that is marked itself, so the first mark is exact.
  const std::uint64_t others =
      ((codes + words::kEachByte * (0x80 - 10)) | codes) & words::kHighBits;
  const std::size_t digits = others == 0 ? 8 : words::FirstByte(others);
  if (digits == 0 || digits == 8) return digits;
  // The digits moved to the top of the word, the last one highest, as 8 digits with leading
  // zeros; then added up in pairs, fours and the eight.
  std::uint64_t v = codes << (64 - 8 * digits);
  v = (v * (10 * 256 + 1)) >> 8;
  v = ((v & 0x00FF00FF00FF00FFu) * (100 * 65536 + 1)) >> 16;
  v = ((v & 0x0000FFFF0000FFFFu) * ((std::uint64_t{10000} << 32) + 1)) >> 32;
  value = static_cast<std::uint32_t>(v);
  return digits;
}

void TrimUnquoted(std::string* text) {
  std::size_t first = text->find_first_not_of(" \t\n");
  if (first == std::string::npos) {
    text->clear();
    return;
  }
  text->erase(text->find_last_not_of(' ') + 1);
  text->erase(0, first);
}

}  // namespace

std::string ReadItemText(Channel& ch, ItemKind kind) {
  std::string text;
  ReadItemInto(ch, kind, text);
  return text;
}

void ReadItemInto(Channel& ch, ItemKind kind, std::string& text) {
  text.clear();
  SkipBlanks(ch);
  auto first = ch.Peek();
  if (!first) RaiseError(ErrorCode::kInputPastEnd);
  if (kind == ItemKind::kText && *first == kQuote) {
    ConsumeEnding(ch, ReadQuoted(ch, &text));
    return;
  }
  Ending ending = ReadUnquoted(ch, kind, &text);
  if (kind == ItemKind::kText) TrimUnquoted(&text);
  ConsumeEnding(ch, ending);
}

bool ReadWrittenRecord(Channel& ch, const WrittenRecordTargets& into) {
  constexpr std::size_t kMost = 8;
  const std::size_t texts = into.texts.size();
  const std::size_t numbers = into.numbers.size();
  if (texts > kMost || numbers == 0 || numbers > kMost) return false;
  const std::span<const std::uint8_t> bytes = ch.Available();
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  // Nothing changes until the whole record has been found; what is found is left uninitialised
  // until then, as a record is read for every card of a long file.
  struct Found {
    const std::uint8_t* at;
    std::size_t size;
  };
  Found found[2 * kMost];
  std::uint32_t ascii = 0;
  std::uint32_t commas = 0;
  for (std::size_t i = 0; i < texts; ++i) {
    if (end - at >= 32) {
      // The commonest text, under 30 bytes, is one or two blocks from its opening quote: the
      // quote, a closing one and the comma after it are found together.
      const block16::Bytes first = block16::Load(at);
      std::uint32_t quotes = block16::BytesOf(first, kQuote);
      if ((quotes & 1u) == 0) return false;
      std::uint32_t separators = block16::BytesOf(first, kComma);
      std::uint32_t other = block16::NotPrintableAscii(first);
      block16::Bytes second{};
      // A closing quote in the last place of the first block has its comma in the second.
      if ((quotes & 0x7FFEu) == 0) {
        second = block16::Load(at + 16);
        quotes |= block16::BytesOf(second, kQuote) << 16;
        separators |= block16::BytesOf(second, kComma) << 16;
        other |= block16::NotPrintableAscii(second) << 16;
      }
      const int close = std::countr_zero(std::uint64_t{quotes & ~1u} | std::uint64_t{1} << 32);
      if (close < 31 && (separators >> (close + 1) & 1u) != 0) {
        const std::uint32_t inside = (1u << close) - 2;
        other &= inside;
        // A byte 0 is outside 32-126 too: looked for only then.
        if (other != 0 &&
            ((block16::BytesOf(first, 0) | block16::BytesOf(second, 0) << 16) & other) != 0) {
          return false;
        }
        found[i] = {at + 1, static_cast<std::size_t>(close - 1)};
        ascii |= std::uint32_t{other == 0} << i;
        commas |= std::uint32_t{(separators & inside) != 0} << i;
        at += close + 2;
        continue;
      }
    }
    if (at == end || *at != kQuote) return false;
    const TextScan scan = ScanQuoted(at, end);
    const std::uint8_t* const close = scan.close;
    if (close == nullptr || end - close < 2 || close[1] != kComma || scan.zero) return false;
    found[i] = {at + 1, static_cast<std::size_t>(close - at - 1)};
    if (found[i].size > kMaxItemBytes) return false;
    ascii |= std::uint32_t{scan.ascii} << i;
    commas |= std::uint32_t{scan.comma} << i;
    at = close + 2;
  }
  float values[kMost];
  for (std::size_t i = 0; i < numbers; ++i) {
    // 1 to 9 digits: a tenth one makes it a record for the item reader.
    const std::uint8_t* const start = at;
    std::uint32_t whole = 0;
    if (std::size_t digits; end - at >= 8 && (digits = LeadingDigits(at, whole)) < 8) {
      at += digits;
    } else {
      const std::uint8_t* const most = end - at > 9 ? at + 9 : end;
      whole = 0;
      for (std::uint32_t digit; at != most && (digit = *at - std::uint32_t{'0'}) <= 9; ++at) {
        whole = whole * 10 + digit;
      }
    }
    if (at == start || (at != end && *at >= '0' && *at <= '9')) return false;
    // Digits that the written form gives back as they are: "0", or 1 to 7 with no leading 0.
    const auto digits = static_cast<std::size_t>(at - start);
    found[texts + i] = {start, digits <= 7 && (*start != '0' || digits == 1) ? digits : 0};
    if (i + 1 < numbers) {
      if (at == end || *at != kComma) return false;
      ++at;
    } else {
      if (end - at < 2 || at[0] != kReturn || at[1] != kLineFeed) return false;
      at += 2;
    }
    values[i] = static_cast<float>(static_cast<double>(whole));
  }
  for (std::size_t i = 0; i < texts; ++i) {
    *into.texts[i] = {reinterpret_cast<const char*>(found[i].at), found[i].size};
  }
  for (std::size_t i = 0; i < numbers; ++i) *into.numbers[i] = values[i];
  for (std::size_t i = 0; i < into.numberForms.size() && i < numbers; ++i) {
    *into.numberForms[i] = {reinterpret_cast<const char*>(found[texts + i].at),
                            found[texts + i].size};
  }
  if (into.readAhead) *into.readAhead = end - at >= 16;
  if (into.asciiTexts) *into.asciiTexts = ascii;
  if (into.commaTexts) *into.commaTexts = commas;
  ch.Advance(static_cast<std::size_t>(at - bytes.data()));
  return true;
}

long ReadBareLines(Channel& ch, std::size_t texts, std::size_t numbers, std::span<char> out,
                   std::size_t* written) {
  const std::span<const std::uint8_t> bytes = ch.Available();
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  char* to = out.data();
  char* const last = out.data() + out.size();
  long lines = 0;
  // Each record is taken whole or not at all: what it wrote is written over by the next.
  for (; last - to >= static_cast<std::ptrdiff_t>(kBareLineMost); ++lines) {
    const std::uint8_t* const record = at;
    char* const line = to;
    bool bare = true;
    for (std::size_t i = 0; bare && i < texts; ++i) {
      // As ReadWrittenRecord's commonest text: one or two blocks from its opening quote.
      if (end - at < 48) {
        bare = false;
        break;
      }
      const block16::Bytes first = block16::Load(at);
      std::uint32_t quotes = block16::BytesOf(first, kQuote);
      std::uint32_t separators = block16::BytesOf(first, kComma);
      std::uint32_t other = block16::NotPrintableAscii(first);
      // A closing quote in the last place of the first block has its comma in the second.
      if ((quotes & 0x7FFEu) == 0) {
        const block16::Bytes second = block16::Load(at + 16);
        quotes |= block16::BytesOf(second, kQuote) << 16;
        separators |= block16::BytesOf(second, kComma) << 16;
        other |= block16::NotPrintableAscii(second) << 16;
      }
      const int close = std::countr_zero(std::uint64_t{quotes & ~1u} | std::uint64_t{1} << 32);
      const std::uint32_t inside = (1u << (close & 31)) - 2;
      bare = (quotes & 1u) != 0 && close < 31 && (separators >> (close + 1) & 1u) != 0 &&
             (other & inside) == 0;
      if (!bare) break;
      const bool quoted =
          (separators & inside) != 0 || (close > 1 && (at[1] == kBlank || at[close - 1] == kBlank));
      // The text with its quotes, or without them: whole blocks stored, the rest written over.
      const std::uint8_t* const from = quoted ? at : at + 1;
      block16::Store(to, block16::Load(from));
      if (close >= 15) block16::Store(to + 16, block16::Load(from + 16));
      to += quoted ? close + 1 : close - 1;
      *to++ = ',';
      at += close + 2;
    }
    for (std::size_t i = 0; bare && i < numbers; ++i) {
      std::uint32_t value = 0;
      const std::size_t digits = end - at >= 16 ? LeadingDigits(at, value) : 0;
      bare = digits >= 1 && digits <= 7 && (*at != '0' || digits == 1);
      if (!bare) break;
      std::memcpy(to, at, 8);
      to += digits;
      at += digits;
      if (i + 1 < numbers) {
        bare = *at == kComma;
        *to++ = ',';
        ++at;
      } else {
        bare = at[0] == kReturn && at[1] == kLineFeed;
        *to++ = '\r';
        *to++ = '\n';
        at += 2;
      }
    }
    if (!bare) {
      at = record;
      to = line;
      break;
    }
  }
  ch.Advance(static_cast<std::size_t>(at - bytes.data()));
  *written = static_cast<std::size_t>(to - out.data());
  return lines;
}

}  // namespace twk
