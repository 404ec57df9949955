/*
 * Converts single-precision numbers to text and text back to numbers. Going out, the value is
 * expanded to its exact decimal digits, rounded once to the wanted count, and laid out around
 * `point`, where the value is 0.DIGITS times ten to the power `point`. Coming in, decimal text
 * becomes a run of significant digits and a power of ten, "&" forms become hexadecimal digits, and
 * from_chars makes a double of either; ToSingle then narrows it. The short cuts for small whole
 * numbers and plain digit texts must agree with these longer paths. Nothing is remembered between
 * calls, and values out of range leave through RaiseError.
 */
#include "console/number_forms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "console/decimal_digits.h"
#include "console/error.h"

namespace twk {
namespace {

constexpr int kPrintedDigits = 7;

DecimalDigits ExactDigitsOfFinite(float x) {
  if (!std::isfinite(x)) RaiseError(ErrorCode::kOverflow);
  return ExactDigits(x);
}

// The digit at `index` of `value` (0 is its first significant digit), '0' beyond either end.
char DigitAt(const DecimalDigits& value, int index) {
  if (index < 0 || index >= static_cast<int>(value.digits.size())) return '0';
  return value.digits[index];
}

// Gives at least two digits after the sign: 6 becomes "+06" and -38 becomes "-38".
std::string ExponentText(int exponent) {
  std::string text(1, exponent < 0 ? '-' : '+');
  std::string magnitude = std::to_string(std::abs(exponent));
  if (magnitude.size() < 2) text += '0';
  return text + magnitude;
}

// The numeric field of a format: how many #s stand before its point and after it.
struct NumericField {
  int integerPlaces = 0;
  bool hasPoint = false;
  int decimalPlaces = 0;
};

// The digits of a fitted or overflowing field after its sign: `integerDigits` digits, the point
// when the field has one, then the field's decimal places.
std::string FieldDigits(const DecimalDigits& rounded, int integerDigits,
                        const NumericField& field) {
  std::string text;
  for (int i = 0; i < integerDigits; ++i) text += DigitAt(rounded, i);
  if (field.hasPoint) text += '.';
  // The decimals start at index `point`. For a small value that is negative and DigitAt supplies
  // the zeros: 0.005 in "#.###" has digits "5" and point -2, so indexes -2, -1 and 0 give "005".
  const int point = rounded.IsZero() ? 0 : rounded.point;
  for (int j = 0; j < field.decimalPlaces; ++j) text += DigitAt(rounded, point + j);
  return text;
}

// Chooses among three layouts by how many places the value lacks: padded when it fits, "%" and the
// full digits when it is up to 4 places too wide, "%" and an exponent form beyond that. A minus
// sign takes up one integer place.
std::string FieldText(float x, const NumericField& field) {
  const int places = field.integerPlaces;
  const int decimals = field.decimalPlaces;
  const bool negative = x < 0;
  const int signPlaces = negative ? 1 : 0;
  const DecimalDigits exact = ExactDigitsOfFinite(x);

  // Round before measuring the width, because a carry can add an integer digit: 9.99 in "#.#"
  // becomes 10.0, needs two places and prints as "%10.0".
  const DecimalDigits rounded = RoundDigits(exact, exact.point + decimals);
  const int point = rounded.IsZero() ? 0 : rounded.point;
  const int integerDigits = std::max(point, 0);
  const int overflow = integerDigits + signPlaces - places;
  const std::string sign = negative ? "-" : "";

  if (overflow <= 0) {
    // A value below 1 shows a zero before the point only if a place is left for it, and that zero
    // replaces one padding blank. In "#.##", 0.5 gives "0.50" but -0.5 gives "-.50", since the
    // sign has used the place.
    const bool loneZero = overflow < 0 && integerDigits == 0;
    std::string text(-overflow - (loneZero ? 1 : 0), ' ');
    text += sign;
    if (loneZero) text += '0';
    return text + FieldDigits(rounded, integerDigits, field);
  }
  if (overflow <= 4) return "%" + sign + FieldDigits(rounded, integerDigits, field);

  // One integer place goes to the sign, the rest to the mantissa. 1234567 in "##.##" is 5 places
  // too wide: 1 + 2 digits are kept, point 7 less 1 is the exponent, and the text is "% 1.23E+06".
  // Rounding starts again from `exact`, so the value is not rounded twice.
  const int mantissaPlaces = places - 1;
  const DecimalDigits scaled = RoundDigits(exact, mantissaPlaces + decimals);
  const int scaledPoint = scaled.IsZero() ? 0 : scaled.point;
  std::string text = "%";
  text += negative ? "-" : " ";
  for (int i = 0; i < mantissaPlaces; ++i) text += DigitAt(scaled, i);
  if (field.hasPoint) text += '.';
  for (int j = 0; j < decimals; ++j) text += DigitAt(scaled, mantissaPlaces + j);
  return text + "E" + ExponentText(scaledPoint - mantissaPlaces);
}

bool IsInnerBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// Carriage return is missing here but present in IsInnerBlank. A sign or "&" after a leading CR is
// therefore not recognised, while a digit there still is.
bool IsLeadingBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsOctalDigit(char c) {
  return c >= '0' && c <= '7';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A whole number from hexadecimal digits, nearest double; error 6 beyond the double range.
double HexValue(std::string_view digits) {
  // An empty text and one of zeros alone both end here as 0, so "&H" without digits reads as 0 and
  // from_chars always gets a nonzero digit first.
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  digits.remove_prefix(first);
  double value = 0;
  auto [end, status] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::hex);
  if (status == std::errc::result_out_of_range) RaiseError(ErrorCode::kOverflow);
  return value;
}

// Regroups the bits from threes into fours so that HexValue does the rounding and the range check.
// "17" gives 001111, padded in front to 00001111, then "0F", which is 15.
double OctalValue(std::string_view digits) {
  std::string bits;
  for (char c : digits) {
    const int digit = c - '0';
    bits += static_cast<char>('0' + ((digit >> 2) & 1));
    bits += static_cast<char>('0' + ((digit >> 1) & 1));
    bits += static_cast<char>('0' + (digit & 1));
  }
  // The outer % 4 adds nothing when the length is already a multiple of four.
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  std::string hex;
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    const int nibble = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                       (bits[i + 3] - '0');
    hex += "0123456789ABCDEF"[nibble];
  }
  return HexValue(hex);
}

// Without a letter the digits are octal, so "&17" is 15. Blanks are not skipped here: the first
// character that is not a digit of the base ends the number. The returned position counts from the
// start of `text`, leading blanks included.
ParsedNumber ParseWholeInBase(std::string_view text, std::size_t at) {
  // text[at] is '&'
  std::size_t i = at + 1;
  bool hex = false;
  if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) {
    hex = true;
    ++i;
  } else if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) {
    ++i;
  }
  const std::size_t first = i;
  while (i < text.size() && (hex ? IsHexDigit(text[i]) : IsOctalDigit(text[i]))) ++i;
  const std::string_view digits = text.substr(first, i - first);
  return {hex ? HexValue(digits) : OctalValue(digits), i};
}

constexpr std::size_t kSignificantDigits = 18;
constexpr long kExponentLimit = 100000;  // far beyond any double; keeps the sum in range

// Significant digits and a power of ten: value = digits x 10^exponent.
double DecimalValue(const std::string& digits, long exponent, bool negative) {
  if (digits.empty()) return 0;
  // `digits` has no leading zero, so this sum gives the size of the value: "125" with exponent -1
  // is 12.5 and has magnitude 2. Values far outside the double range are settled here without
  // from_chars.
  const long magnitude = static_cast<long>(digits.size()) + exponent;  // digits before the point
  if (magnitude > 310) RaiseError(ErrorCode::kOverflow);
  if (magnitude < -330) return 0;
  const std::string text = digits + "e" + std::to_string(exponent);
  double value = 0;
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status == std::errc::result_out_of_range) {
    // from_chars reports too large and too small with the same status; the magnitude tells them
    // apart.
    if (magnitude > 0) RaiseError(ErrorCode::kOverflow);
    value = 0;
  }
  return negative ? -value : value;
}

}  // namespace

std::string FormatNumber(float x) {
  if (!std::isfinite(x)) RaiseError(ErrorCode::kOverflow);
  if (x == 0) return " 0";
  if (std::fabs(x) < 1e7f && x == std::trunc(x)) {
    // A whole number of at most 7 digits is its own 7 significant digits, in the fixed form.
    char text[16];
    text[0] = x < 0 ? '-' : ' ';
    const auto end =
        std::to_chars(text + 1, text + sizeof text, static_cast<long>(std::fabs(x))).ptr;
    return std::string(text, end);
  }
  const DecimalDigits value = RoundDigits(ExactDigits(x), kPrintedDigits);
  const std::string& digits = value.digits;
  const int n = static_cast<int>(digits.size());
  const int p = value.point;
  // `e` is the power of ten of the last digit kept, so a negative one counts the decimals needed.
  const int e = p - n;

  std::string text(1, value.negative ? '-' : ' ');
  // The fixed form needs at most 7 decimals and 7 integer digits. 0.05 has p = -1 and e = -2 and
  // prints as " .05"; 0.01234567 has e = -8 and prints as " 1.234567E-02".
  if (std::abs(e) <= 7 && p <= 7) {
    if (p <= 0) {
      text += '.';
      text.append(-p, '0');
      text += digits;
    } else if (p >= n) {
      text += digits;
      text.append(p - n, '0');
    } else {
      text += digits.substr(0, p);
      text += '.';
      text += digits.substr(p);
    }
    return text;
  }
  text += digits[0];
  if (n > 1) {
    text += '.';
    text += digits.substr(1);
  }
  return text + "E" + ExponentText(p - 1);
}

void AppendWriteNumber(std::string& out, float x) {
  char text[kWriteNumberMost];
  out.append(text, PutWriteNumber(text, x));
}

char* PutWriteNumber(char* out, float x) {
  // The upper bound keeps the cast to an integer in range. Zero, negative values and NaN fail this
  // test and go through FormatNumber, which raises the error for NaN.
  if (x > 0 && x < 1e7f) {
    // As FormatNumber's whole numbers, without the blank in front.
    const auto whole = static_cast<std::uint32_t>(x);
    if (static_cast<float>(whole) == x)
      return std::to_chars(out, out + kWriteNumberMost, whole).ptr;
  }
  const std::string text = FormatNumber(x);
  const std::string_view written = std::string_view(text).substr(text[0] == ' ' ? 1 : 0);
  // Checked before copying, as the caller's buffer has room for kWriteNumberMost bytes only.
  if (written.size() > kWriteNumberMost) throw std::logic_error("a written number too long");
  return std::copy(written.begin(), written.end(), out);
}

std::string FormatWriteNumber(float x) {
  std::string text;
  AppendWriteNumber(text, x);
  return text;
}

std::string FormatUsing(std::string_view format, float x) {
  // The field begins at the first "#", so a point in front of it is literal text: ".##" with 5
  // gives ". 5". Later "#" groups are copied unchanged.
  const std::size_t start = format.find('#');
  if (start == std::string_view::npos) RaiseError(ErrorCode::kIllegalFunctionCall);
  NumericField field;
  std::size_t i = start;
  for (; i < format.size() && format[i] == '#'; ++i) ++field.integerPlaces;
  if (i < format.size() && format[i] == '.') {
    field.hasPoint = true;
    for (++i; i < format.size() && format[i] == '#'; ++i) ++field.decimalPlaces;
  }
  std::string text(format.substr(0, start));
  text += FieldText(x, field);
  text += format.substr(i);
  return text;
}

ParsedNumber ParseNumberPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsLeadingBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '&') return ParseWholeInBase(text, i);

  // `used` is the end of the last character taken; blanks count only when the number goes on.
  std::size_t used = i;
  auto next = [&](std::size_t from) {
    while (from < text.size() && IsInnerBlank(text[from])) ++from;
    return from;
  };

  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    used = ++i;
  }

  std::string digits;
  long exponent = 0;
  bool seenPoint = false;
  for (std::size_t j = next(i); j < text.size(); j = next(i)) {
    const char c = text[j];
    if (IsDigit(c)) {
      // Leading zeros are not stored, but those after the point still lower the exponent: "0.05"
      // ends as digits "5" and exponent -2.
      if (digits.empty() && c == '0') {
        if (seenPoint) --exponent;
      } else if (digits.size() < kSignificantDigits) {
        digits += c;
        // Past the digit limit, an integer digit is dropped but still raises the power of ten; a
        // decimal digit is dropped with no effect.
        if (seenPoint) --exponent;
      } else if (!seenPoint) {
        ++exponent;
      }
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
    used = i = j + 1;
    exponent = std::clamp(exponent, -kExponentLimit, kExponentLimit);
  }

  std::size_t j = next(i);
  // The exponent digits may be absent: "1E" reads as 1 and uses both characters.
  if (j < text.size() && (text[j] == 'E' || text[j] == 'e' || text[j] == 'D' || text[j] == 'd')) {
    used = i = j + 1;
    bool exponentNegative = false;
    j = next(i);
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      exponentNegative = text[j] == '-';
      used = i = j + 1;
    }
    long written = 0;
    for (j = next(i); j < text.size() && IsDigit(text[j]); j = next(i)) {
      // Capped at each step so that a long run of exponent digits cannot overflow `written`.
      written = std::min(written * 10 + (text[j] - '0'), kExponentLimit);
      used = i = j + 1;
    }
    exponent += exponentNegative ? -written : written;
  }
  return {DecimalValue(digits, exponent, negative), used};
}

std::optional<float> DigitsAlone(std::string_view text) {
  // Nine digits fit a long even where it has 32 bits. Empty text is left to the full reader, which
  // makes it 0.
  if (text.empty() || text.size() > 9) return std::nullopt;
  long whole = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    whole = whole * 10 + (c - '0');
  }
  return static_cast<float>(static_cast<double>(whole));
}

float ParseNumber(std::string_view text) {
  if (const std::optional<float> value = DigitsAlone(text)) return *value;
  return ToSingle(ParseNumberPrefix(text).value);
}

float ToSingle(double value) {
  // Halfway between the largest single and 2^128: from here on the nearest is infinity.
  static const double kSingleLimit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  // Tested before the cast, so a value too large raises error 6 instead of becoming an infinity.
  if (std::fabs(value) >= kSingleLimit) RaiseError(ErrorCode::kOverflow);
  return static_cast<float>(value);
}

std::optional<float> ParseWholeNumber(std::string_view text) {
  if (const std::optional<float> value = DigitsAlone(text)) return value;
  const ParsedNumber parsed = ParseNumberPrefix(text);
  // The range check comes before the check of what follows, so "1E39 x" raises error 6 and does
  // not return nullopt.
  const float value = ToSingle(parsed.value);
  if (text.find_first_not_of(' ', parsed.used) != std::string_view::npos) return std::nullopt;
  return value;
}

}  // namespace twk
