/*
 * Checks the code page 437 lookups in both directions: from a code to UTF-8, Unicode and an ASCII
 * substitute, and from a Unicode character back to its code. Loops over the code range hold the
 * general rules, and literal cases pin single glyphs.
 */
#include "platform/text/cp437.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

TEST(Cp437Test, GlyphsTheProgramDrawsAndTheControlRange) {
  struct {
    int code;
    const char* utf8;
  } cases[] = {{201, "╔"}, {205, "═"}, {187, "╗"}, {186, "║"},     {200, "╚"},
               {188, "╝"}, {0, " "},   {1, "☺"},   {7, "•"},       {10, "◙"},
               {13, "♪"},  {27, "←"},  {31, "▼"},  {127, "⌂"},     {65, "A"},
               {128, "Ç"}, {225, "ß"}, {254, "■"}, {255, "\u00A0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.utf8, Cp437Utf8(static_cast<std::uint8_t>(c.code))) << c.code;
  }
}

TEST(Cp437Test, EveryCodeIsOnePrintableCharacter) {
  for (int code = 0; code < 256; ++code) {
    char32_t u = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    // Rules out the controls below U+0020, DEL and the block U+0080 to U+009F; code 255 still
    // passes, as U+00A0.
    EXPECT_TRUE(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) << code;
    std::string_view utf8 = Cp437Utf8(static_cast<std::uint8_t>(code));
    ASSERT_FALSE(utf8.empty());
    for (char b : utf8) EXPECT_GE(static_cast<unsigned char>(b), 0x20) << code;
    char ascii = Cp437Ascii(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(ascii >= 32 && ascii < 127) << code;
  }
  EXPECT_EQ('=', Cp437Ascii(205));
  EXPECT_EQ('|', Cp437Ascii(186));
  EXPECT_EQ('+', Cp437Ascii(201));
}

TEST(Cp437Test, TypedCharactersFindTheirCode) {
  for (int code = 32; code < 256; ++code) {
    // 127 lies outside the round trip, so its reverse lookup is not pinned here.
    if (code == 127) continue;
    EXPECT_EQ(code, Cp437FromUnicode(Cp437ToUnicode(static_cast<std::uint8_t>(code))));
  }
  // Code 225 is drawn as ß, yet the Greek letter must find it too: the reverse lookup accepts more
  // than the exact inverse.
  EXPECT_EQ(225, Cp437FromUnicode(U'β'));
  EXPECT_EQ(std::nullopt, Cp437FromUnicode(U'€'));
  EXPECT_EQ(std::nullopt, Cp437FromUnicode(U'☺'));  // the control range is typed as keys
  EXPECT_EQ(std::nullopt, Cp437FromUnicode(0x1F600));
}

}  // namespace
}  // namespace twk
