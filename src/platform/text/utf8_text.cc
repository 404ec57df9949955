#include "platform/text/utf8_text.h"

#include <cstdio>
#include <optional>

#include "platform/text/cp437.h"

namespace twk {

std::string Cp437ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (char ch : text) utf8 += Cp437Utf8(static_cast<std::uint8_t>(ch));
  return utf8;
}

namespace {

// The next character of `text` from `at` (advanced past it); nullopt for bytes that are not
// shortest-form UTF-8 of a scalar value.
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  int length = 0;
  char32_t ch = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kLeast[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  at += length;
  return ch;
}

}  // namespace

std::variant<std::string, Utf8Refusal> Utf8ToCp437(std::string_view text) {
  std::string codes;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const std::optional<char32_t> ch = NextCharacter(text, at);
    if (!ch) return Utf8Refusal{std::string(kNotUtf8)};
    const std::optional<std::uint8_t> code = Cp437FromGlyph(*ch);
    if (!code) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(*ch));
      const bool printable = *ch >= 0x20 && *ch != 0x7F && !(*ch >= 0x80 && *ch < 0xA0);
      return Utf8Refusal{
          std::string(name) +
          (printable ? " '" + std::string(text.substr(start, at - start)) + "'" : std::string()) +
          " is not in code page 437"};
    }
    codes.push_back(static_cast<char>(*code));
  }
  return codes;
}

std::string Utf8AsShown(std::string_view text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> ch = NextCharacter(text, at);
    const std::optional<std::uint8_t> code = ch ? Cp437FromGlyph(*ch) : std::nullopt;
    if (!ch) ++at;
    shown.push_back(code ? static_cast<char>(*code) : '?');
  }
  return shown;
}

}  // namespace twk
