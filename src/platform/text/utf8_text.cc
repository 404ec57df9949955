#include "platform/text/utf8_text.h"

#include <cstdio>
#include <optional>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace twk {

std::string Cp437ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (char ch : text) utf8 += Cp437Utf8(static_cast<std::uint8_t>(ch));
  return utf8;
}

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

std::string Utf8AsShown(std::string_view text, std::optional<std::uint8_t> (*codeOf)(char32_t)) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> ch = NextCharacter(text, at);
    const std::optional<std::uint8_t> code = ch ? codeOf(*ch) : std::nullopt;
    if (!ch) ++at;
    shown.push_back(code ? static_cast<char>(*code) : '?');
  }
  return shown;
}

}  // namespace twk
