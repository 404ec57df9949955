#pragma once
// The one UTF-8 codec: every decoder and encoder of the program is this one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace twk {

// What decoding found at the front of some bytes.
struct Utf8Step {
  std::size_t used = 0;        // bytes taken; 0 when the bytes end inside a character
  std::optional<char32_t> ch;  // none: the bytes taken are not UTF-8

  bool operator==(const Utf8Step&) const = default;
};

// The character at the front of `bytes` (not empty). A character is the shortest form of a
// Unicode scalar value: an overlong form, a surrogate (U+D800-U+DFFF) and anything above
// U+10FFFF are not. What is not one is taken as: a byte that cannot lead, alone; a lead and
// the continuations before a byte that cannot continue it; a whole sequence of an overlong
// form, a surrogate or a value beyond U+10FFFF.
Utf8Step DecodeUtf8(std::string_view bytes);

// The character at `text[at]`, with `at` moved past it; nullopt, `at` unmoved, where the bytes
// there are not one or end inside one.
std::optional<char32_t> NextCharacter(std::string_view text, std::size_t& at);

// How many bytes the last character of `text` takes: its lead and the continuations after it.
std::size_t LastCharacterSize(std::string_view text);

// The UTF-8 form of a scalar value, built at compile time where it is asked for there.
struct Utf8Bytes {
  char bytes[4] = {};
  std::uint8_t size = 0;

  std::string_view view() const { return {bytes, size}; }
};

constexpr Utf8Bytes EncodeUtf8(char32_t ch) {
  Utf8Bytes u;
  if (ch < 0x80) {
    u.bytes[u.size++] = static_cast<char>(ch);
  } else if (ch < 0x800) {
    u.bytes[u.size++] = static_cast<char>(0xC0 | (ch >> 6));
  } else if (ch < 0x10000) {
    u.bytes[u.size++] = static_cast<char>(0xE0 | (ch >> 12));
  } else {
    u.bytes[u.size++] = static_cast<char>(0xF0 | (ch >> 18));
    u.bytes[u.size++] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
  }
  if (ch >= 0x800) u.bytes[u.size++] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
  if (ch >= 0x80) u.bytes[u.size++] = static_cast<char>(0x80 | (ch & 0x3F));
  return u;
}

inline void AppendUtf8(std::string& out, char32_t ch) {
  out += EncodeUtf8(ch).view();
}

}  // namespace twk
