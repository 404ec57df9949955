/*
 * Converts whole texts between code page 437 and UTF-8, leaving single characters to the code page
 * tables and the UTF-8 decoder. The two strict directions copy printable ASCII in runs and
 * translate just the bytes between runs. Utf8ToCp437 stops at the first character it cannot place,
 * while Utf8AsShown puts a question mark and goes on.
 */
#include "platform/text/utf8_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace twk {

std::string Cp437ToUtf8(std::string_view text) {
  std::string utf8;
  AppendCp437AsUtf8(utf8, text);
  return utf8;
}

void AppendCp437AsUtf8(std::string& utf8, std::string_view text) {
  // Codes 32-126 are their own glyphs: runs of them go in whole.
  const auto own = [](char ch) { return ch >= 32 && ch < 127; };
  while (!text.empty()) {
    const std::size_t run =
        static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), own) - text.begin());
    utf8.append(text.substr(0, run));
    // Without this return, text[run] below would read past the end when the text finishes with a
    // run.
    if (run == text.size()) return;
    utf8.append(Cp437Utf8(static_cast<std::uint8_t>(text[run])));
    text.remove_prefix(run + 1);
  }
}

std::variant<std::string, Utf8Refusal> Utf8ToCp437(std::string_view text) {
  std::string codes;
  for (std::size_t at = 0; at < text.size();) {
    // Characters 32-126 are their own codes: runs of them go in whole.
    const std::size_t run =
        static_cast<std::size_t>(std::find_if(text.begin() + static_cast<std::ptrdiff_t>(at),
                                              text.end(),
                                              [](char ch) { return ch < 32 || ch >= 127; }) -
                                 text.begin()) -
        at;
    codes.append(text.substr(at, run));
    at += run;
    if (at == text.size()) break;
    // NextCharacter moves `at` past the character, so its start is kept for quoting its bytes in
    // the refusal.
    const std::size_t start = at;
    const std::optional<char32_t> ch = NextCharacter(text, at);
    if (!ch) return Utf8Refusal{std::string(kNotUtf8)};
    const std::optional<std::uint8_t> code = Cp437FromGlyph(*ch);
    if (!code) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(*ch));
      // Control characters, U+0080-U+009F included, are named by number alone, so the message
      // never carries them raw.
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
    // A failed decode leaves `at` where it was; stepping one byte keeps the loop moving and gives
    // each bad byte its own '?'.
    if (!ch) ++at;
    shown.push_back(code ? static_cast<char>(*code) : '?');
  }
  return shown;
}

}  // namespace twk
