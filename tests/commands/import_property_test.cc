// Whatever import writes is a register the program reads back whole: exported again and
// imported into an empty register it gives the same file byte for byte, and the card list shows
// it; what it refuses leaves no register. The cards are drawn at random (a fixed seed per round)
// from every text and number form that Add could take, with now and then a text too long.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands/register_formats.h"
#include "console/number_forms.h"
#include "operations/card_list.h"
#include "platform/text/cp437.h"
#include "support/command_runner.h"
#include "support/session_fixture.h"

namespace twk {
namespace {

constexpr int kRounds = 40;

struct Draw {
  std::mt19937 random;

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

  // A text of 0-255 code page 437 characters in UTF-8, with blanks, commas and line-end glyphs
  // more often than their share, now and then at full length, and rarely longer than any reply.
  std::string Text() {
    const int length = Below(400) == 0 ? 256 + Below(70000) : Below(8) == 0 ? 255 : Below(40);
    std::string utf8;
    for (int i = 0; i < length; ++i) {
      static constexpr std::uint8_t kOften[] = {' ', ',', 10, 13, '\'', 'A', 0xE9, 127};
      std::uint8_t code = 0;
      if (Below(3) == 0) {
        code = kOften[Below(static_cast<int>(std::size(kOften)))];
      } else {
        do {
          code = static_cast<std::uint8_t>(1 + Below(254));
        } while (code == 26 || code == '"');
      }
      utf8 += Cp437Utf8(code);
    }
    return utf8;
  }

  // A number as someone could type it at the prompt.
  std::string Number() {
    switch (Below(6)) {
      case 0:
        return "";
      case 1:
        return std::to_string(Below(100000));
      case 2:
        return (Below(2) ? "-" : "") + std::to_string(Below(1000)) + "." +
               std::to_string(Below(100));
      case 3:
        return " " + std::to_string(Below(10)) + "E" + std::to_string(Below(75) - 37) + " ";
      case 4:
        return "&H" + std::to_string(Below(10000));
      default:
        return FormatWriteNumber(std::uniform_real_distribution<float>(-1e30f, 1e30f)(random) /
                                 static_cast<float>(1 + Below(1 << 20)));
    }
  }

  // A CSV field holding `text`: as an export writes it, or always quoted.
  std::string Field(const std::string& text) {
    if (Below(2)) return CsvField(text);
    std::string quoted = "\"";
    for (char ch : text) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return quoted + "\"";
  }
};

struct ImportProperty : ::testing::Test, test::CommandRunner {
  using CommandRunner::Run;
};

TEST_F(ImportProperty, WhatImportWritesComesBackWholeAndIsListed) {
  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Draw draw{std::mt19937(static_cast<unsigned>(round))};
    std::string csv(ExportHead(ExportFormat::kCsv));
    const int cards = round % 4 == 0 ? 50 + draw.Below(20) : 1 + draw.Below(12);
    for (int i = 0; i < cards; ++i) {
      std::string name;
      do {
        name = draw.Text();
      } while (name == "END" || name == "end");
      csv += draw.Field(name);
      for (int t = 0; t < 5; ++t) csv += "," + draw.Field(draw.Text());
      csv += "," + draw.Field(draw.Number()) + "," + draw.Field(draw.Number());
      csv += draw.Below(2) ? "\r\n" : "\n";
    }
    const std::string first = "/r" + std::to_string(round) + "a/";
    const std::string second = "/r" + std::to_string(round) + "b/";
    disk.AddDirectory(first);
    disk.AddDirectory(second);
    disk.AddFile("/in.csv", csv);
    if (Run({"import", "/in.csv", first}) != 0) {
      EXPECT_NE(err.str().find("more than the 255"), std::string::npos) << err.str();
      EXPECT_FALSE(disk.HasFile(first + "TWK.DAT"));
      ++refused;
      continue;
    }
    ASSERT_EQ(Run({"export", first}), 0) << err.str();
    disk.AddFile("/out.csv", out.str());
    ASSERT_EQ(Run({"import", "/out.csv", second}), 0) << err.str();
    const std::string written = disk.Content(first + "TWK.DAT");
    ASSERT_EQ(disk.Content(second + "TWK.DAT"), written);

    test::SessionFixture list;
    list.disk.AddFile(test::kDataFilePath, written);
    list.keyboard.Type("p1\r\r\r\r");
    ASSERT_TRUE(list.Run(CardList));
    EXPECT_TRUE(list.errors.empty());
    EXPECT_TRUE(list.printers.Output(1).ends_with("End of file.\r\n\f\r\n"));
    ASSERT_EQ(Run({"export", first}), 0) << err.str();
    std::istringstream rows(out.str());
    std::string row;
    std::getline(rows, row);  // the header
    for (int slot = 1; slot <= std::min(cards, MaxCards); ++slot) {
      const CardRecord& card = list.session.cards[slot];
      EXPECT_TRUE(out.str().find(ExportCard(ExportFormat::kCsv, card, false)) != std::string::npos)
          << "card " << slot << " as listed is not one the register holds";
    }
  }
  // Both outcomes were met, so both were checked.
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, kRounds / 2);
}

}  // namespace
}  // namespace twk
