#pragma once
// What a card vault makes of a card's number and expiration date.

#include <optional>
#include <string>
#include <string_view>

namespace twk {

// The digits of `number` when it is a card number: 12 to 19 digits, with blanks and hyphens
// between them; nullopt for any other text ("1234", "4111x", "n/a").
std::optional<std::string> CardDigits(std::string_view number);

// The card network of `number` by the leading digits of its CardDigits, as one of the brands
// that Bitwarden's card form offers: Visa, Mastercard, Amex, Discover, Diners Club, JCB,
// Maestro, UnionPay, RuPay; "Other" when none fits or it is no card number.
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
