#include "commands/card_entry.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "console/error.h"
#include "console/number_forms.h"
#include "console/reply_editor.h"
#include "platform/text/byte_words.h"
#include "platform/text/utf8_text.h"
#include "records/stored_text.h"

namespace twk {

namespace {

// Thrown inside this file only: the reason a cell cannot be what its field needs.
struct Refused {
  std::string reason;
};

// Why the data file cannot keep `text`, by its first character that it cannot give back.
std::string WhyNotKept(std::string_view text) {
  for (char ch : text) {
    if (DataFileKeepsText(std::string_view(&ch, 1))) continue;
    switch (static_cast<unsigned char>(ch)) {
      case '"':
        return "a double quote, which would end the field in the data file";
      case 26:
        return "code 26 (U+2192 '\u2192'), which ends every read of the data file";
      case 255:
        return "code 255 (U+00A0, no-break space), which encoding turns into 0";
      default:
        return "code " + std::to_string(static_cast<unsigned char>(ch)) +
               ", which the data file cannot give back";
    }
  }
  return "a text the data file cannot give back";
}

// Whether `utf8` is characters 32-126 alone, which are their own codes.
bool OwnCodes(std::string_view utf8) {
  return std::all_of(utf8.begin(), utf8.end(), [](char ch) { return ch >= 32 && ch < 127; });
}

// Refused when a reply of `length` characters is longer than a prompt takes.
void CheckLength(std::size_t length) {
  if (length > static_cast<std::size_t>(ReplyEditor::kMaxLength)) {
    throw Refused{std::to_string(length) + " characters, more than the " +
                  std::to_string(ReplyEditor::kMaxLength) + " that a reply at the prompt holds"};
  }
}

// `utf8` as the code page 437 characters of one reply at a prompt.
std::string Reply(std::string_view utf8) {
  if (OwnCodes(utf8)) {
    CheckLength(utf8.size());
    return std::string(utf8);
  }
  auto converted = Utf8ToCp437(utf8);
  if (auto* refusal = std::get_if<Utf8Refusal>(&converted)) {
    if (refusal->reason == kNotUtf8) throw Refused{"not UTF-8 text; save the file as UTF-8"};
    throw Refused{refusal->reason};
  }
  std::string reply = std::get<std::string>(std::move(converted));
  CheckLength(reply.size());
  return reply;
}

// Whether `utf8` is at most 255 characters 32-126 without a double quote, as most texts are:
// its own code page 437 text, which the data file keeps.
bool Plain(std::string_view utf8) {
  if (utf8.size() > static_cast<std::size_t>(ReplyEditor::kMaxLength)) return false;
  std::uint64_t odd = 0;
  words::CoveringWords(utf8, [&](std::uint64_t word) {
    odd |= words::NotPrintableAscii(word) | words::BytesOf(word, '"');
  });
  return odd == 0;
}

// `cell` as a text of a card, into `text`.
void TakeText(std::string& cell, std::string& text) {
  if (Plain(cell)) {
    text.swap(cell);
    return;
  }
  text = Reply(cell);
  if (!DataFileKeepsText(text)) throw Refused{WhyNotKept(text)};
}

float Number(std::string_view utf8) {
  if (const std::optional<float> digits = DigitsAlone(utf8)) return *digits;
  // A number of characters that are their own codes is read as it stands.
  std::string converted;
  std::string_view reply = utf8;
  if (OwnCodes(utf8)) {
    CheckLength(utf8.size());
  } else {
    converted = Reply(utf8);
    reply = converted;
  }
  std::optional<float> value;
  try {
    value = ParseWholeNumber(reply);
  } catch (const NumberedError&) {
    throw Refused{"'" + std::string(utf8) + "' overflows the single-precision range"};
  }
  if (!value) throw Refused{"'" + std::string(utf8) + "' is not one number"};
  return *value;
}

}  // namespace

std::optional<EntryFault> TakeCardAsAdd(std::span<std::string, 8> cells, CardRecord& card) {
  std::string* texts[] = {&card.cardName,       &card.accountNumber, &card.expirationDate,
                          &card.companyAddress, &card.cityStateZip,  &card.telephone};
  std::size_t field = 0;
  try {
    for (; field < std::size(texts); ++field) {
      TakeText(cells[field], *texts[field]);
      if (field == 0 && IsEndMark(card.cardName)) {
        throw Refused{"'" + card.cardName +
                      "' ends the cards at Add's prompt, so no card can be named so"};
      }
    }
    card.creditLine = Number(cells[field]);
    card.annualFee = Number(cells[++field]);
  } catch (const Refused& refused) {
    return EntryFault{field, refused.reason};
  }
  return std::nullopt;
}

}  // namespace twk
