#pragma once
// What a card vault makes of a card's number and expiration date.

#include <optional>
#include <string>
#include <string_view>

namespace twk {

// The card network of `number` by its leading digits, as one of the names Bitwarden knows:
// Visa, Mastercard, Amex, Discover, Diners Club, JCB, Maestro, UnionPay, RuPay, Mir; "Other"
// when none fits or the number holds more than digits, blanks and dashes.
std::string_view CardBrand(std::string_view number);

// An expiration date that reads as M/YY or MM/YYYY: month "1"-"12" and a four-digit year
// (two-digit years 70-99 are 19YY, 00-69 20YY).
struct Expiry {
  std::string month;
  std::string year;
  bool operator==(const Expiry&) const = default;
};
// nullopt for any other text ("12/2", "13/84", "1984", "soon").
std::optional<Expiry> ParseExpiry(std::string_view date);

}  // namespace twk
