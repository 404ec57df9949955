/*
 * Types a card name and answers into FindCard against a data file on the fixture's disk, then
 * checks the screen, the keyboard's clock and the open files. Run returns true once the operation
 * has ended and false when the keys ran out while it still wanted input. A second run in a test
 * gets a fresh OperationFixture, so nothing carries over from the first.
 */
#include "operations/find_card.h"

#include <gtest/gtest.h>

#include <string>

#include "operations/operation_run.h"

namespace twk::test {
namespace {

struct FindCardTest : ::testing::Test {
  OperationFixture t;
  void File(const std::string& content) { t.disk.AddFile(kDataFilePath, content); }
};

// A text attribute holds the background in its high half and the foreground in its low half: 0x4E
// is 4, red, under 14, yellow.
constexpr std::uint8_t kYellowOnBlack = 0x0E;
constexpr std::uint8_t kYellowOnRed = 0x4E;

TEST_F(FindCardTest, ShowsEachMatchInFileOrderUntilY) {
  File(CardLine("Visa", "111") + CardLine("Amex", "222") + CardLine("Visa", "333"));
  // The n has no Enter after it: a single key answers the question. It rejects account 111, Amex
  // is passed over, and the keys run out at 333.
  t.keyboard.Type("Visa\rn");
  EXPECT_FALSE(t.Run(FindCard));  // at the second match's question
  EXPECT_EQ(t.Row(2).substr(27, 23), "Display Specific Record");
  EXPECT_EQ(t.Row(7).substr(0, 14), "Account #: 333");
  EXPECT_EQ(t.Row(20).substr(27, 27), "\xC9" + std::string(25, '\xCD') + "\xBB");
  EXPECT_EQ(t.Row(21).substr(27, 27), "\xBA Is this the record Y/N: \xBA");
  EXPECT_EQ(t.Attr(21, 30), kYellowOnRed);

  OperationFixture s;
  s.disk.AddFile(kDataFilePath, CardLine("Visa", "111") + CardLine("Visa", "333"));
  s.keyboard.Type("Visa\rnY");
  const auto before = s.keyboard.now;
  EXPECT_TRUE(s.Run(FindCard));
  // Y ends at once: no notice, no pause, the channel closed.
  EXPECT_EQ(s.keyboard.now, before);
  EXPECT_EQ(s.disk.OpenFiles(), 0);
  EXPECT_EQ(s.screen.foreground(), 14);
  EXPECT_EQ(s.screen.background(), 0);
}

TEST_F(FindCardTest, NameMustMatchExactly) {
  File(CardLine("VISA") + CardLine(" Visa") + CardLine("Visa "));
  t.keyboard.Type("visa\r");
  const auto before = t.keyboard.now;
  EXPECT_TRUE(t.Run(FindCard));
  EXPECT_GE(t.keyboard.now - before, std::chrono::milliseconds(500));
  EXPECT_EQ(t.disk.OpenFiles(), 0);
}

// The menu's clear is not drawn before the menu itself, so the last frame shown is the one of
// the closing pause.
TEST_F(FindCardTest, NoMatchShowsEndOfFileUnderThePrompt) {
  File(CardLine("Visa"));
  t.keyboard.Type("Amex\r");
  EXPECT_TRUE(t.Run(FindCard));
  EXPECT_EQ(t.Shown(12).substr(19, 24), "Enter credit card name: ");
  EXPECT_EQ(t.Shown(17).substr(33, 12), "End of File.");
  EXPECT_EQ(t.ShownAttr(17, 34), kYellowOnBlack);
}

TEST_F(FindCardTest, EndOfFileColourFollowsTheLastAnswer) {
  // Visa is the last record, so each of these answers leads straight to the notice. Here n and N
  // set the colours back, while x and Enter leave the question's red behind the notice.
  const struct {
    const char* keys;
    std::uint8_t attr;
  } cases[] = {
      {"x", kYellowOnRed}, {"\r", kYellowOnRed}, {"n", kYellowOnBlack}, {"N", kYellowOnBlack}};
  for (const auto& c : cases) {
    OperationFixture s;
    s.disk.AddFile(kDataFilePath, CardLine("Amex") + CardLine("Visa"));
    s.keyboard.Type(std::string("Visa\r") + c.keys);
    EXPECT_TRUE(s.Run(FindCard));
    EXPECT_EQ(s.Shown(17).substr(33, 12), "End of File.") << c.keys;
    EXPECT_EQ(s.ShownAttr(17, 34), c.attr) << c.keys;
    // The detail screen stays under the notice.
    EXPECT_EQ(s.Shown(5).substr(0, 10), "Name: Visa");
  }
}

TEST_F(FindCardTest, EmptyFileEndsAtOnce) {
  File("");
  t.keyboard.Type("Visa\r");
  EXPECT_TRUE(t.Run(FindCard));
  EXPECT_EQ(t.Shown(17).substr(33, 12), "End of File.");
}

TEST_F(FindCardTest, OnlyTheFirst50CardsAreSearched) {
  std::string content;
  // Late is the 51st record, one past the limit, so the search ends without it and row 5, where
  // its name would stand, stays blank.
  for (int i = 1; i <= 60; ++i) content += CardLine(i == 51 ? "Late" : "Card");
  File(content);
  t.keyboard.Type("Late\r");
  EXPECT_TRUE(t.Run(FindCard));
  EXPECT_EQ(t.Shown(17).substr(33, 12), "End of File.");
  EXPECT_EQ(t.Shown(5), std::string(80, ' '));
}

TEST_F(FindCardTest, MissingFilePromptsAtTheCursor) {
  // No file was added, so the run stops at the request for another name.
  t.keyboard.Type("Visa\r");
  EXPECT_FALSE(t.Run(FindCard));
  EXPECT_EQ(t.Row(13).substr(0, 31), "FILE NOT FOUND. NEW FILE NAME? ");
}

}  // namespace
}  // namespace twk::test
