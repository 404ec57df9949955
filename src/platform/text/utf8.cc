/*
 * Decodes UTF-8 one character at a time, the lead byte fixing the length and the finished value
 * being checked for range, and finds where the last character of a text begins.
 */
#include "platform/text/utf8.h"

namespace twk {

Utf8Step DecodeUtf8(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  char32_t ch;
  if (lead < 0x80) {
    return {1, lead};
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // Leads 0xC0 and 0xC1 are left out, as they could start only overlong forms.
    length = 2, ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, ch = lead & 0x07;
  } else {
    return {1, std::nullopt};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {};
    if ((byte(i) & 0xC0) != 0x80) return {i, std::nullopt};
    ch = (ch << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length: E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, so it
  // is refused.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kLeast[length] || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
    return {length, std::nullopt};
  }
  return {length, ch};
}

std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& at) {
  const Utf8Step step = DecodeUtf8(text.substr(at));
  if (step.ch) at += step.used;
  return step.ch;
}

std::size_t LastCharacterSize(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && (static_cast<unsigned char>(text[n - 1]) & 0xC0) == 0x80) --n;
  // Here n is one past the lead, so the lead itself is counted by the + 1.
  return n > 0 ? text.size() - n + 1 : text.size();
}

}  // namespace twk
