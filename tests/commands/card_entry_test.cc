#include "commands/card_entry.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <variant>

#include "console/number_forms.h"
#include "platform/text/utf8_text.h"
#include "records/stored_text.h"

namespace twk {
namespace {

std::array<std::string, 8> Cells(const std::string& address, const std::string& creditLine) {
  return {"Name", "4000 1234", "1/88", address, "Wilmington", "800-555-0101", creditLine, "45"};
}

// A text of ASCII alone is taken as it stands, and any other as the code page 437 conversion and
// the data file's rule have it: at every length around the ones read in words (0-3, 4-7, 8,
// 9-15, 16 and on, 255, 256), with a byte that is not plain at every place.
TEST(CardEntryTest, TextsReadAsTheConversionGivesThemAtEveryLengthAndPlace) {
  const std::string kOdd[] = {"\"", "\x1f", "\x7f", "\xc3\xa9", "\x1a", "\xff", "\x80", "\xc2"};
  const auto check = [](const std::string& text) {
    SCOPED_TRACE(testing::PrintToString(text));
    std::array<std::string, 8> cells = Cells(text, "5000");
    CardRecord card;
    const std::optional<EntryFault> fault = TakeCardAsAdd(cells, card);
    const auto converted = Utf8ToCp437(text);
    const auto* cp437 = std::get_if<std::string>(&converted);
    if (cp437 && cp437->size() <= 255 && DataFileKeepsText(*cp437)) {
      ASSERT_FALSE(fault) << fault->reason;
      EXPECT_EQ(card.companyAddress, *cp437);
      EXPECT_EQ(card.cardName, "Name");
      EXPECT_EQ(card.creditLine, 5000);
    } else {
      ASSERT_TRUE(fault);
      EXPECT_EQ(fault->field, 3u);
    }
  };
  for (std::size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 24, 25, 40, 254, 255, 256}) {
    std::string plain;
    for (std::size_t i = 0; i < n; ++i) plain += static_cast<char>('#' + i % 92);  // after '"'
    check(plain);
    for (std::size_t at = 0; at < n; ++at) {
      for (const std::string& odd : kOdd) check(plain.substr(0, at) + odd + plain.substr(at + 1));
    }
  }
}

// A number of digits alone is read as the general reading of a reply reads it, and so is every
// number that is not one.
TEST(CardEntryTest, NumbersReadAsTheirPromptReadsThem) {
  const char* kNumbers[] = {"0",   "5000", "000000000", "999999999", "16777217", "1234567890",
                            "",    " 5",   "5 ",        "+5",        "-5",       "5.",
                            "1e3", "&H10", "1D2",       "1,000",     "5x",       "99999999999"};
  for (const char* number : kNumbers) {
    SCOPED_TRACE(number);
    std::array<std::string, 8> cells = Cells("P.O. Box 12", number);
    CardRecord card;
    const std::optional<EntryFault> fault = TakeCardAsAdd(cells, card);
    if (const std::optional<float> general = ParseWholeNumber(number)) {
      ASSERT_FALSE(fault) << fault->reason;
      EXPECT_EQ(card.creditLine, *general);
    } else {
      ASSERT_TRUE(fault);
      EXPECT_EQ(fault->field, 6u);
    }
  }
}

}  // namespace
}  // namespace twk
