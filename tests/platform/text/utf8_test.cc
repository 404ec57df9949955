#include "platform/text/utf8.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

// The rule every reader of UTF-8 in the program follows: two readers once disagreed on
// surrogates and values above U+10FFFF, and another took overlong forms.
TEST(Utf8Test, DecodesOnlyTheShortestFormOfAScalarValue) {
  const struct {
    std::string_view bytes;
    Utf8Step step;
  } cases[] = {
      {"A", {1, U'A'}},
      {"\x7f", {1, 0x7F}},
      {"\xc2\x80", {2, 0x80}},
      {"\xdf\xbf", {2, 0x7FF}},
      {"\xe0\xa0\x80", {3, 0x800}},
      {"\xe2\x82\xac!", {3, 0x20AC}},  // only the character's bytes are taken
      {"\xed\x9f\xbf", {3, 0xD7FF}},   // the last before the surrogates
      {"\xee\x80\x80", {3, 0xE000}},   // the first after them
      {"\xef\xbf\xbf", {3, 0xFFFF}},
      {"\xf0\x90\x80\x80", {4, 0x10000}},
      {"\xf4\x8f\xbf\xbf", {4, 0x10FFFF}},
      // Surrogates and values beyond U+10FFFF: whole sequences, not characters.
      {"\xed\xa0\x80", {3, std::nullopt}},
      {"\xed\xbf\xbf", {3, std::nullopt}},
      {"\xf4\x90\x80\x80", {4, std::nullopt}},
      {"\xf5\x80\x80\x80", {1, std::nullopt}},
      {"\xf7\xbf\xbf\xbf", {1, std::nullopt}},
      {"\xff", {1, std::nullopt}},
      // Overlong forms.
      {"\xc0\x80", {1, std::nullopt}},
      {"\xc1\xbf", {1, std::nullopt}},
      {"\xe0\x80\x80", {3, std::nullopt}},
      {"\xe0\x9f\xbf", {3, std::nullopt}},
      {"\xf0\x80\x80\x80", {4, std::nullopt}},
      {"\xf0\x8f\xbf\xbf", {4, std::nullopt}},
      // A continuation with no lead; a lead whose continuation is missing or cut off.
      {"\x80", {1, std::nullopt}},
      {"\xe2\x28\xa1", {1, std::nullopt}},
      {"\xe2\x82\x28", {2, std::nullopt}},
      {"\xe2\x82", {0, std::nullopt}},
      {"\xf0\x9f\x98", {0, std::nullopt}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeUtf8(c.bytes), c.step) << testing::PrintToString(std::string(c.bytes));
    std::size_t at = 0;
    EXPECT_EQ(NextCharacter(c.bytes, at), c.step.ch);
    EXPECT_EQ(at, c.step.ch ? c.step.used : 0u);
  }
}

TEST(Utf8Test, EncodesEveryScalarValueSoThatItDecodesBack) {
  for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
    if (ch >= 0xD800 && ch <= 0xDFFF) continue;
    std::string bytes;
    AppendUtf8(bytes, ch);
    ASSERT_EQ(bytes.size(), ch < 0x80      ? 1u
                            : ch < 0x800   ? 2u
                            : ch < 0x10000 ? 3u
                                           : 4u)
        << static_cast<unsigned>(ch);
    ASSERT_EQ(DecodeUtf8(bytes), (Utf8Step{bytes.size(), ch})) << static_cast<unsigned>(ch);
  }
  EXPECT_EQ(EncodeUtf8(0x20AC).view(), "\xe2\x82\xac");
  EXPECT_EQ(EncodeUtf8(0x1F600).view(), "\xf0\x9f\x98\x80");
}

TEST(Utf8Test, TheLastCharacterIsItsLeadAndTheContinuationsAfterIt) {
  const struct {
    std::string_view text;
    std::size_t size;
  } cases[] = {{"", 0}, {"ab", 1}, {"a\xc3\xa9", 2}, {"\xe2\x82\xac", 3}, {"a\xf0\x9f\x98\x80", 4}};
  for (const auto& c : cases) EXPECT_EQ(LastCharacterSize(c.text), c.size) << c.text;
}

}  // namespace
}  // namespace twk
