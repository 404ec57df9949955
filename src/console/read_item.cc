#include "console/read_item.h"

#include <algorithm>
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

// The first quote from `at` before `end`, or nullptr; sets `zero` when a byte 0 lies before it.
const std::uint8_t* FindQuote(const std::uint8_t* at, const std::uint8_t* end, bool& zero) {
  for (; end - at >= 8; at += 8) {
    const std::uint64_t word = words::Load(at);
    const std::uint64_t zeros = words::BytesBelow(word, 1);
    if (const std::uint64_t quotes = words::BytesOf(word, kQuote)) {
      const std::size_t place = words::FirstByte(quotes);
      zero = zero || words::Before(zeros, place) != 0;
      return at + place;
    }
    zero = zero || zeros != 0;
  }
  for (; at != end; ++at) {
    if (*at == kQuote) return at;
    zero = zero || *at == 0;
  }
  return nullptr;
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

bool ReadWrittenRecord(Channel& ch, std::span<std::string_view* const> texts,
                       std::span<float* const> numbers) {
  constexpr std::size_t kMost = 8;
  if (texts.size() > kMost || numbers.empty() || numbers.size() > kMost) return false;
  const std::span<const std::uint8_t> bytes = ch.Available();
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  // Nothing changes until the whole record has been found; what is found is left uninitialised
  // until then, as a record is read for every card of a long file.
  struct Found {
    const std::uint8_t* at;
    std::size_t size;
  };
  Found found[kMost];
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (at == end || *at != kQuote) return false;
    ++at;
    bool zero = false;
    const std::uint8_t* const close = FindQuote(at, end, zero);
    if (close == nullptr || end - close < 2 || close[1] != kComma || zero) return false;
    found[i] = {at, static_cast<std::size_t>(close - at)};
    if (found[i].size > kMaxItemBytes) return false;
    at = close + 2;
  }
  float values[kMost];
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::uint8_t* const start = at;
    long whole = 0;
    while (at != end && at - start < 10 && *at >= '0' && *at <= '9')
      whole = whole * 10 + (*at++ - '0');
    if (at == start || at - start > 9) return false;
    if (i + 1 < numbers.size()) {
      if (at == end || *at != kComma) return false;
      ++at;
    } else {
      if (end - at < 2 || at[0] != kReturn || at[1] != kLineFeed) return false;
      at += 2;
    }
    values[i] = static_cast<float>(static_cast<double>(whole));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    *texts[i] = {reinterpret_cast<const char*>(found[i].at), found[i].size};
  }
  for (std::size_t i = 0; i < numbers.size(); ++i) *numbers[i] = values[i];
  ch.Advance(static_cast<std::size_t>(at - bytes.data()));
  return true;
}

}  // namespace twk
