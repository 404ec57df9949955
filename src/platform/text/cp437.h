#pragma once
// Code page 437: the glyph of every code 0-255 as Unicode, as UTF-8 and as an ASCII stand-in,
// and the way back from a typed Unicode character to its code.

#include <cstdint>
#include <optional>
#include <string_view>

namespace twk {

// The Unicode character showing code `code` (0 and 255 show as blanks: U+0020, U+00A0).
char32_t Cp437ToUnicode(std::uint8_t code);
// The glyph of `code` encoded as UTF-8 (1-3 bytes); never a control character.
std::string_view Cp437Utf8(std::uint8_t code);
// A printable ASCII character (32-126) standing in for the glyph of `code`.
char Cp437Ascii(std::uint8_t code);
// The bytes that show `code` on a terminal: Cp437Utf8 when `utf8`, else the Cp437Ascii
// stand-in.
std::string_view Cp437Glyph(std::uint8_t code, bool utf8);
// The code whose glyph is `ch`: itself for 32-126, 128-255 for the upper glyphs; nullopt for a
// character code page 437 lacks (and for the control range, which is typed as keys).
std::optional<std::uint8_t> Cp437FromUnicode(char32_t ch);
// The way back of Cp437ToUnicode for a text brought in from outside: the code whose glyph is
// `ch`, the glyphs of 1-31 and 127 included, and the look-alikes Cp437FromUnicode takes; nullopt
// for a character code page 437 lacks and for every control character.
std::optional<std::uint8_t> Cp437FromGlyph(char32_t ch);

}  // namespace twk
