#include "commands/register_formats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "commands/card_brand.h"
#include "commands/keepass_vault.h"
#include "console/number_forms.h"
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

constexpr std::uint8_t kQuoted = 1;    // a byte that makes a CSV field quoted
constexpr std::uint8_t kNotAscii = 2;  // a code page 437 byte that UTF-8 writes otherwise

constexpr std::array<std::uint8_t, 256> kCsvByteKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (int b = 0; b < 256; ++b) {
    if (b < 32 || b >= 127) kinds[b] |= kNotAscii;
    if (b == ',' || b == '"' || b == '\r' || b == '\n') kinds[b] |= kQuoted;
  }
  return kinds;
}();

void AppendCsvRow(std::string& row, const CardRecord& card) {
  std::string utf8;
  for (const std::string* text : {&card.cardName, &card.accountNumber, &card.expirationDate,
                                  &card.companyAddress, &card.cityStateZip, &card.telephone}) {
    // Codes 32-126 are their own glyphs in UTF-8; the commonest field, none of them a comma or
    // a quote and no blank at either end, goes out as it is, found in a single pass.
    std::uint8_t kinds =
        text->empty() || (text->front() != ' ' && text->back() != ' ') ? 0 : kQuoted;
    for (const char ch : *text) kinds |= kCsvByteKinds[static_cast<unsigned char>(ch)];
    const bool ascii = (kinds & kNotAscii) == 0;
    const bool plain = kinds == 0;
    if (ascii && plain) {
      row.append(*text);
    } else if (ascii) {
      AppendCsvField(row, *text);
    } else {
      utf8.clear();
      AppendCp437AsUtf8(utf8, *text);
      AppendCsvField(row, utf8);
    }
    row += ',';
  }
  AppendWriteNumber(row, card.creditLine);
  row += ',';
  AppendWriteNumber(row, card.annualFee);
  row += "\r\n";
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

}  // namespace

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
      std::string row;
      AppendCsvRow(row, card);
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

void AppendExportCard(std::string& out, ExportFormat format, const CardRecord& card, bool first) {
  // A register of a million cards goes out as CSV without a string of its own for each card.
  if (format == ExportFormat::kCsv) {
    AppendCsvRow(out, card);
  } else {
    out += ExportCard(format, card, first);
  }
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
