/*
 * Reads a card's number and expiration date from free text. A number is first reduced to its bare
 * digits, and its brand is then looked up by prefix in an ordered table; text that is no card
 * number gets "Other". A date is split at its slash, checked part by part and rebuilt from the
 * numeric values, so its written form is normalised.
 */
#include "commands/card_brand.h"

#include <algorithm>
#include <cctype>

namespace twk {

namespace {

// Numbers whose first `digits` digits lie in low..high belong to `brand`. The first row that
// matches decides, so narrower ranges come before the wider ones they cut out of.
struct BrandRange {
  int digits;
  int low;
  int high;
  std::string_view brand;
};

// Order matters where prefixes overlap: 6521 is RuPay only because its row precedes the one for
// 65, and 6011 is Discover because it precedes 60.
constexpr BrandRange kRanges[] = {
    {4, 2221, 2720, "Mastercard"},
    {2, 51, 55, "Mastercard"},
    {1, 4, 4, "Visa"},
    {2, 34, 34, "Amex"},
    {2, 37, 37, "Amex"},
    {4, 3528, 3589, "JCB"},
    {3, 300, 305, "Diners Club"},
    {4, 3095, 3095, "Diners Club"},
    {2, 36, 36, "Diners Club"},
    {2, 38, 39, "Diners Club"},
    {4, 6011, 6011, "Discover"},
    {6, 622126, 622925, "Discover"},
    {3, 644, 649, "Discover"},
    {3, 508, 508, "RuPay"},
    {4, 6521, 6522, "RuPay"},
    {2, 60, 60, "RuPay"},
    {2, 81, 82, "RuPay"},
    {2, 65, 65, "Discover"},
    {2, 62, 62, "UnionPay"},
    {2, 50, 50, "Maestro"},
    {2, 56, 58, "Maestro"},
    {4, 6304, 6304, "Maestro"},
    {3, 639, 639, "Maestro"},
    {2, 67, 67, "Maestro"},
};

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only and has no overflow check; the callers pass at most six, which an int holds.
int Value(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::optional<std::string> CardDigits(std::string_view number) {
  std::string digits;
  for (char c : number) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (c != ' ' && c != '-') {
      return std::nullopt;
    }
  }
  // The length is counted without separators, so "4000 1234 5678 9010" counts as 16.
  if (digits.size() < 12 || digits.size() > 19) return std::nullopt;
  return digits;
}

std::string_view CardBrand(std::string_view number) {
  const std::optional<std::string> digits = CardDigits(number);
  if (!digits) return "Other";
  for (const BrandRange& range : kRanges) {
    // CardDigits returns at least 12 digits, so even the six-digit rows get a full prefix.
    const int prefix = Value(std::string_view(*digits).substr(0, range.digits));
    if (prefix >= range.low && prefix <= range.high) return range.brand;
  }
  return "Other";
}

std::optional<Expiry> ParseExpiry(std::string_view date) {
  date = Trim(date);
  const std::size_t slash = date.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view month = date.substr(0, slash);
  const std::string_view year = date.substr(slash + 1);
  // AllDigits refuses an empty part, so "/29" and "12/" fail, as do a second slash and blanks
  // beside the slash. The size checks come before Value is called.
  if (!AllDigits(month) || month.size() > 2 || !AllDigits(year)) return std::nullopt;
  if (year.size() != 2 && year.size() != 4) return std::nullopt;
  const int m = Value(month);
  if (m < 1 || m > 12) return std::nullopt;
  int y = Value(year);
  if (year.size() == 2) y += y >= 70 ? 1900 : 2000;
  // Passing through int drops the month's leading zero: "04/29" becomes "4" and "2029".
  return Expiry{std::to_string(m), std::to_string(y)};
}

}  // namespace twk
