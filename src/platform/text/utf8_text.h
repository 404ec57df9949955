#pragma once
// Card texts between the data file's code page 437 and the UTF-8 of other programs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/text/cp437.h"

namespace twk {

// Every byte of `text` as its code page 437 glyph in UTF-8 (1-31 and 127 as their glyphs).
std::string Cp437ToUtf8(std::string_view text);
// Cp437ToUtf8(text) appended to `utf8`.
void AppendCp437AsUtf8(std::string& utf8, std::string_view text);

// The reason of a Utf8Refusal for bytes that are not UTF-8 at all.
inline constexpr std::string_view kNotUtf8 = "not UTF-8";

// Why a UTF-8 text has no code page 437 form.
struct Utf8Refusal {
  std::string reason;  // "not UTF-8", "U+20AC '€' is not in code page 437"
};

// `text` in code page 437: each character as the code of its glyph (Cp437FromGlyph), or the
// first character that has none, or bytes that are not UTF-8.
std::variant<std::string, Utf8Refusal> Utf8ToCp437(std::string_view text);

// A UTF-8 text (a host file name) as the screen can show it: each character as its code page
// 437 code by `codeOf`, '?' for one that has none and for each byte that is not UTF-8.
std::string Utf8AsShown(std::string_view text,
                        std::optional<std::uint8_t> (*codeOf)(char32_t) = Cp437FromGlyph);

}  // namespace twk
