#include "commands/register_formats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "commands/card_brand.h"
#include "commands/keepass_vault.h"
#include "console/number_forms.h"
#include "platform/text/byte_words.h"
#include "platform/text/utf8_text.h"

namespace twk {

namespace {

// A UTF-8 text as a JSON string.
std::string JsonString(std::string_view utf8) {
  std::string json = "\"";
  for (char ch : utf8) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      json += '\\';
      json += ch;
    } else if (ch == '\n') {
      json += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json += ch;
    }
  }
  return json + "\"";
}

std::string Text(std::string_view cp437) {
  return JsonString(Cp437ToUtf8(cp437));
}

// What a code page 437 text needs to become a CSV field.
enum class FieldNeeds { kNothing, kQuotes, kQuotesDoubled, kUtf8 };

// Copies `text` to `out`; with `readAhead`, in whole blocks that may read and write up to 16
// bytes past it.
void CopyText(char* out, std::string_view text, bool readAhead) {
  if (!readAhead) {
    std::memcpy(out, text.data(), text.size());
    return;
  }
  for (std::size_t at = 0; at < text.size(); at += 16) {
    block16::Store(out + at, block16::Load(text.data() + at));
  }
}

// What `text`, whose bytes are not known, needs; copies it to `out` when that is not UTF-8.
// Codes 32-126 are their own glyphs in UTF-8; a comma or a quote makes a field quoted.
FieldNeeds Classify(char* out, std::string_view text) {
  std::uint64_t other = 0;
  std::uint64_t commas = 0;
  std::uint64_t quotes = 0;
  words::CoveringWords(text, [&](std::uint64_t word) {
    other |= words::NotPrintableAscii(word);
    commas |= words::BytesOf(word, ',');
    quotes |= words::BytesOf(word, '"');
  });
  if (other != 0) return FieldNeeds::kUtf8;
  std::memcpy(out, text.data(), text.size());
  if (quotes != 0) return FieldNeeds::kQuotesDoubled;
  return commas != 0 ? FieldNeeds::kQuotes : FieldNeeds::kNothing;
}

// `text`, codes 32-126 alone, as a quoted CSV field written from `out`; returns its end.
char* PutQuoted(char* out, std::string_view text) {
  *out++ = '"';
  for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
    out = std::copy_n(text.data(), quote + 1, out);
    *out++ = '"';
    text.remove_prefix(quote + 1);
  }
  out = std::copy(text.begin(), text.end(), out);
  *out++ = '"';
  return out;
}

std::string JsonCard(const CardRecord& card) {
  return "{\"name\": " + Text(card.cardName) + ", \"accountNumber\": " + Text(card.accountNumber) +
         ", \"expirationDate\": " + Text(card.expirationDate) +
         ", \"address\": " + Text(card.companyAddress) +
         ", \"cityStateZip\": " + Text(card.cityStateZip) +
         ", \"telephone\": " + Text(card.telephone) +
         ", \"creditLine\": " + JsonNumber(card.creditLine) +
         ", \"annualFee\": " + JsonNumber(card.annualFee) + "}";
}

// A Bitwarden card item: what the card object has no field for goes into the notes. A card
// number goes in as digits alone, as Bitwarden keeps them, and as typed in the notes too.
std::string BitwardenItem(const CardRecord& card) {
  const std::optional<std::string> digits = CardDigits(card.accountNumber);
  const std::string typed = Cp437ToUtf8(card.accountNumber);
  const std::string number = digits.value_or(typed);
  const std::string notes = (number == typed ? "" : "Number as typed: " + typed + "\n") +
                            "Address: " + Cp437ToUtf8(card.companyAddress) +
                            "\nCity state zip: " + Cp437ToUtf8(card.cityStateZip) +
                            "\nTelephone: " + Cp437ToUtf8(card.telephone) +
                            "\nCredit line: " + FormatWriteNumber(card.creditLine) +
                            "\nAnnual fee: " + FormatWriteNumber(card.annualFee);
  const std::optional<Expiry> expiry = ParseExpiry(card.expirationDate);
  const std::string brand(CardBrand(card.accountNumber));
  return "{\"type\": 3, \"name\": " + Text(card.cardName) + ", \"notes\": " + JsonString(notes) +
         ", \"favorite\": false, \"reprompt\": 0, \"card\": {\"cardholderName\": null"
         ", \"brand\": " +
         JsonString(brand) + ", \"number\": " + JsonString(number) +
         ", \"expMonth\": " + (expiry ? JsonString(expiry->month) : "null") +
         ", \"expYear\": " + (expiry ? JsonString(expiry->year) : "null") + ", \"code\": null}}";
}

// The numbers of `card`'s CSV row and its line end, from `out`; returns the end.
char* PutCsvNumbers(char* out, const CardView& card) {
  // Digits that are their own written form go as they are.
  const auto number = [&](float value, std::string_view form) {
    if (form.empty()) return PutWriteNumber(out, value);
    if (!card.readAhead) return std::copy(form.begin(), form.end(), out);
    std::memcpy(out, form.data(), 8);
    return out + form.size();
  };
  out = number(card.creditLine, card.creditLineForm);
  *out++ = ',';
  out = number(card.annualFee, card.annualFeeForm);
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace

// A code page 437 byte is at most three in UTF-8, a quote two; each text may be quoted and is
// followed by a comma; a block copy may write 16 bytes past its end.
std::size_t CsvRowBound(const CardView& card) {
  std::size_t bound = 2 * kWriteNumberMost + 3 + 16;
  for (std::string_view text : {card.cardName, card.accountNumber, card.expirationDate,
                                card.companyAddress, card.cityStateZip, card.telephone}) {
    bound += 3 * text.size() + 3;
  }
  return bound;
}

char* PutCsvRow(char* out, const CardView& card) {
  const std::string_view texts[] = {card.cardName,       card.accountNumber, card.expirationDate,
                                    card.companyAddress, card.cityStateZip,  card.telephone};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const std::string_view text = texts[i];
    FieldNeeds needs = FieldNeeds::kNothing;
    if ((card.asciiTexts >> i & 1) != 0) {
      // Known to need no UTF-8, and no doubled quote: a register's text holds none.
      CopyText(out, text, card.readAhead);
      if ((card.commaTexts >> i & 1) != 0) needs = FieldNeeds::kQuotes;
    } else {
      needs = Classify(out, text);
    }
    // A blank at either end makes a field quoted too.
    if (needs == FieldNeeds::kNothing && !text.empty() &&
        (text.front() == ' ' || text.back() == ' ')) {
      needs = FieldNeeds::kQuotes;
    }
    switch (needs) {
      case FieldNeeds::kNothing:
        out += text.size();
        break;
      case FieldNeeds::kQuotes:
        // Copied again one place on, between quotes.
        *out++ = '"';
        CopyText(out, text, card.readAhead);
        out += text.size();
        *out++ = '"';
        break;
      case FieldNeeds::kQuotesDoubled:
        out = PutQuoted(out, text);
        break;
      case FieldNeeds::kUtf8: {
        std::string field;
        AppendCsvField(field, Cp437ToUtf8(text));
        out = std::copy(field.begin(), field.end(), out);
        break;
      }
    }
    *out++ = ',';
  }
  return PutCsvNumbers(out, card);
}

std::optional<ExportFormat> ExportFormatNamed(std::string_view name) {
  if (name == "csv") return ExportFormat::kCsv;
  if (name == "json") return ExportFormat::kJson;
  if (name == "bitwarden") return ExportFormat::kBitwarden;
  if (name == "keepass") return ExportFormat::kKeePass;
  return std::nullopt;
}

std::string CsvField(std::string_view text) {
  std::string field;
  AppendCsvField(field, text);
  return field;
}

void AppendCsvField(std::string& out, std::string_view text) {
  const bool quoted =
      std::any_of(text.begin(), text.end(),
                  [](char ch) { return ch == ',' || ch == '"' || ch == '\r' || ch == '\n'; }) ||
      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quoted) {
    out += text;
    return;
  }
  // Each quote goes in doubled: the run up to it and it, then a second one.
  out += '"';
  for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
    out.append(text.substr(0, quote + 1));
    out += '"';
    text.remove_prefix(quote + 1);
  }
  out.append(text);
  out += '"';
}

std::string JsonNumber(float value) {
  std::string number = FormatWriteNumber(value);
  const std::size_t digits = number.starts_with('-') ? 1 : 0;
  if (number[digits] == '.') number.insert(digits, "0");
  return number;
}

std::string ExportHead(ExportFormat format) {
  switch (format) {
    case ExportFormat::kCsv: {
      std::string header;
      for (std::string_view column : kCsvColumns) {
        if (!header.empty()) header += ',';
        header += column;
      }
      return header + "\r\n";
    }
    case ExportFormat::kJson:
      return "[";
    case ExportFormat::kBitwarden:
      return "{\"encrypted\": false, \"folders\": [], \"items\": [";
    case ExportFormat::kKeePass:
      return KeePassHead();
  }
  return "";
}

std::string ExportCard(ExportFormat format, const CardRecord& card, bool first) {
  const std::string separator = first ? "\n  " : ",\n  ";
  switch (format) {
    case ExportFormat::kCsv: {
      const CardView view = ViewOf(card);
      std::string row(CsvRowBound(view), '\0');
      row.resize(static_cast<std::size_t>(PutCsvRow(row.data(), view) - row.data()));
      return row;
    }
    case ExportFormat::kJson:
      return separator + JsonCard(card);
    case ExportFormat::kBitwarden:
      return separator + BitwardenItem(card);
    case ExportFormat::kKeePass:
      return KeePassEntry(card);
  }
  return "";
}

std::string ExportTail(ExportFormat format) {
  switch (format) {
    case ExportFormat::kCsv:
      return "";
    case ExportFormat::kJson:
      return "\n]\n";
    case ExportFormat::kBitwarden:
      return "\n]}\n";
    case ExportFormat::kKeePass:
      return KeePassTail();
  }
  return "";
}

}  // namespace twk
