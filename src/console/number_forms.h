#pragma once
// The text forms of single-precision numbers: printed, written and formatted, and the reading
// of number text. All of them work on the exact value the single holds, rounding half away
// from zero on its own decimal digits.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace twk {

// The printed form: sign character (blank or "-") then the fixed or exponent form of the value
// rounded to 7 significant digits. " 1", "-.05", " 1.234568E+07". At most 13 characters.
// Raises error 6 for an infinity or a NaN, which no number of the program can be.
std::string FormatNumber(float x);

// The written form of record lines: FormatNumber without its leading blank. "1500", ".5".
std::string FormatWriteNumber(float x);
// FormatWriteNumber(x) appended to `out`.
void AppendWriteNumber(std::string& out, float x);
// The most bytes of a written form (the longest, "-1.234567E-38", has 13).
inline constexpr std::size_t kWriteNumberMost = 16;
// FormatWriteNumber(x) written from `out`, which has room for kWriteNumberMost bytes; returns
// the end.
char* PutWriteNumber(char* out, float x);

// The formatted form: the literal characters of `format` around its first numeric field
// (#...# with an optional "." and #...#), "%" marking a value too wide for the field.
// FormatUsing("$#####.##", 0.125f) == "$    0.13". Raises error 5 for a format without a
// field, error 6 for an infinity or a NaN.
std::string FormatUsing(std::string_view format, float x);

// What ParseNumberPrefix found: the value in double precision and how many characters of the
// text belong to the number (leading blanks and inner blanks included).
struct ParsedNumber {
  double value = 0;
  std::size_t used = 0;
};

// Reads the number at the start of `text` (&H, &O, & forms; sign, digits, ".", E/D exponent;
// blanks, tabs, CR and LF ignored inside; the first 18 significant digits). A text with no
// digit gives 0; a value below the double range gives 0.
// Raises error 6 when the value is beyond the double range.
ParsedNumber ParseNumberPrefix(std::string_view text);

// ParseNumberPrefix(text).value, stored into a single (nearest, ties to even).
// Raises error 6 when the value is beyond the double or the single range.
float ParseNumber(std::string_view text);

// `text` as exactly one number, read as a typed reply is: the number (an empty text is 0), then
// nothing but blanks; nullopt otherwise. Raises error 6 beyond the single range.
std::optional<float> ParseWholeNumber(std::string_view text);

// The value of a text of 1-9 digits and nothing else, as a record's numbers mostly are: a whole
// number that a double holds exactly, read as ParseWholeNumber reads it. nullopt for any other
// text.
std::optional<float> DigitsAlone(std::string_view text);

// A double stored into a single: nearest, ties to even. Raises error 6 beyond the single range.
float ToSingle(double value);

}  // namespace twk
