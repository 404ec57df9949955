/*
 * Runs CardList on a data file from the fixture's disk and compares the screen, or the bytes a
 * printer received, with rows built by the helpers here. The keys are queued before Run: it
 * returns false when the list still waits for a key after using them up, and true when the list
 * has ended. A reply of s or S lists on the screen in pages of ten, p or P with a number on that
 * printer without pauses. Both layouts share the same columns, so ListRow and the titles serve for
 * either.
 */
#include "operations/card_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/session_fixture.h"

namespace twk {
namespace {

using test::kDataFilePath;

// One record as the data file holds it, with the three texts after the date left empty and the
// last number 0. Quotes are not escaped, so the texts must hold none.
std::string Line(const std::string& name, const std::string& account, const std::string& date,
                 int credit) {
  return "\"" + name + "\",\"" + account + "\",\"" + date + "\",\"\",\"\",\"\"," +
         std::to_string(credit) + ",0\r\n";
}

// A file of `count` cards "Card 1".. with accounts "A1".., dates "1/84".., credit lines 100 * n.
std::string Cards(int count) {
  std::string file;
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    file += Line("Card " + n, "A" + n, n + "/84", 100 * i);
  }
  return file;
}

// `text` placed so that it starts in `column` (from 1) of a line that holds `line` so far.
std::string At(std::string line, int column, const std::string& text) {
  // Resizing pads a short line but also cuts a long one: with column 28 just 27 characters of the
  // line stay. Rows whose name is longer are therefore built from an empty name.
  line.resize(column - 1, ' ');
  return line + text;
}

std::string ListRow(const std::string& name, const std::string& account, const std::string& date,
                    const std::string& money) {
  // A nine-character amount from column 72 ends at column 80, so the result can be compared with a
  // whole screen row.
  return At(At(At(name, 28, account), 53, date), 72, money);
}

const std::string kTitles =
    At(At(At("Name", 28, "Account #"), 47, "Expiration date"), 70, "Credit Line");
const std::string kUnderlines =
    At(At(At("----", 28, "---------"), 47, "---------------"), 70, "-----------");

struct CardListTest : ::testing::Test {
  test::SessionFixture f;
};

TEST_F(CardListTest, ScreenPagesOfTenWithAPauseBetween) {
  f.disk.AddFile(kDataFilePath, Cards(11));
  f.keyboard.Type("s\r");
  ASSERT_FALSE(f.Run(CardList));  // at the pause
  EXPECT_EQ(30, static_cast<int>(f.Row(2).find("Credit Cards on File")) + 1);
  EXPECT_EQ(kTitles, f.Row(4));
  EXPECT_EQ(kUnderlines, f.Row(5));
  for (int i = 1; i <= 10; ++i) {
    std::string n = std::to_string(i);
    // The amount keeps its width: card 3 gives "$  300.00" and card 10 "$ 1000.00", one blank
    // fewer.
    std::string money = i == 10 ? "$ 1000.00" : "$  " + n + "00.00";
    EXPECT_EQ(ListRow("Card " + n, "A" + n, n + "/84", money), f.Row(5 + i)) << i;
  }
  EXPECT_EQ(std::string(80, ' '), f.Row(16));
  EXPECT_EQ("\xBA Press ENTER to continue - ESCAPE key to exit \xBA", f.Cells(22, 18, 65));
  EXPECT_EQ(0x4E, f.Attr(22, 19));
}

TEST_F(CardListTest, EleventhCardOnAFreshPageThenTheEndAndTheClosingBox) {
  f.disk.AddFile(kDataFilePath, Cards(11));
  f.keyboard.Type("s\r");
  // The pause must pass over x, the blank and the extended key, and go on at Enter. Had one of
  // them been taken for Enter, the final Enter would have closed the closing box and Run would
  // return true.
  f.keyboard.Type("x ");
  f.keyboard.Extended(72);
  f.keyboard.Type("\r");
  ASSERT_FALSE(f.Run(CardList));  // at the closing box
  EXPECT_EQ(kTitles, f.Row(4));
  EXPECT_EQ(ListRow("Card 11", "A11", "11/84", "$ 1100.00"), f.Row(6));
  EXPECT_EQ(std::string(80, ' '), f.Row(7));
  EXPECT_EQ(At("", 34, "End of file."), f.Row(8).substr(0, 45));
  EXPECT_EQ("\xBA Press ENTER to continue. \xBA", f.Cells(22, 26, 53));
  EXPECT_EQ(std::string(80, ' '), f.Row(9));
  EXPECT_EQ(0, f.disk.OpenFiles());
}

TEST_F(CardListTest, TenCardsEndWithoutAPause) {
  f.disk.AddFile(kDataFilePath, Cards(10));
  // The closing box ignores Esc and takes the Enter after it. With a pause after the tenth card,
  // Esc would have ended the list there and left that Enter in the queue.
  f.keyboard.Type("S\r\x1b\r");
  ASSERT_TRUE(f.Run(CardList));
  EXPECT_TRUE(f.keyboard.keys.empty());
  EXPECT_EQ("Card 10", f.session.cards[10].cardName);
}

TEST_F(CardListTest, EscapeAtThePauseEndsWithoutTheClosingBox) {
  f.disk.AddFile(kDataFilePath, Cards(25));
  // The second Enter passes the pause after card 10 and Esc answers the one after card 20. Slot 21
  // stays empty because the next card is not read before the pause is answered.
  f.keyboard.Type("s\r\r\x1b");
  ASSERT_TRUE(f.Run(CardList));  // no key wait follows the Esc
  EXPECT_EQ(0, f.disk.OpenFiles());
  EXPECT_EQ("Card 20", f.session.cards[20].cardName);
  EXPECT_EQ("", f.session.cards[21].cardName);
  f.channels.OpenChannel("A:TWK.DAT", 1, OpenMode::kInput);  // channel 1 is free again
  f.channels.OpenChannel("SCRN:", 2, OpenMode::kOutput);     // and so is channel 2
  f.channels.CloseAllChannels();
}

TEST_F(CardListTest, LongNamePutsTheAccountNumberOnTheNextRow) {
  // A name of 28 characters already covers column 28, where the account starts, so the account
  // moves to the next row; one of 27 just fits.
  f.disk.AddFile(kDataFilePath, Line(std::string(28, 'L'), "ACC", "1/84", 5) +
                                    Line(std::string(27, 'M'), "ACC", "1/84", 5));
  f.keyboard.Type("s\r");
  ASSERT_FALSE(f.Run(CardList));
  EXPECT_EQ(std::string(28, 'L') + std::string(52, ' '), f.Row(6));
  EXPECT_EQ(ListRow("", "ACC", "1/84", "$    5.00"), f.Row(7));
  EXPECT_EQ(ListRow(std::string(27, 'M'), "ACC", "1/84", "$    5.00"), f.Row(8));
  EXPECT_EQ(At("", 34, "End of file."), f.Row(10).substr(0, 45));
}

TEST_F(CardListTest, EmptyFileListsOnlyTheHeadingAndTheEnd) {
  f.disk.AddFile(kDataFilePath, "");
  // Three of the four Enters are used up before the closing box, and the fourth closes it.
  f.keyboard.Type("p1\r\r\r\r");
  ASSERT_TRUE(f.Run(CardList));
  EXPECT_EQ(At("", 30, "Credit cards on file") + "\r\n\r\n" + kTitles + "\r\n\r\n" + kUnderlines +
                "\r\n\r\n\r\n" + At("", 34, "End of file.") + "\r\n\f\r\n",
            f.printers.Output(1));
}

TEST_F(CardListTest, PrinterListingIsDoubleSpacedAndEndsWithAFormFeed) {
  f.disk.AddFile(kDataFilePath, Cards(12) + Line(std::string(30, 'W'), "B", "C", 123456));
  f.keyboard.Type("P3\r\r\r");
  // At the closing box: the screen holds only the notice and the box.
  ASSERT_FALSE(f.Run(CardList));
  // The 25 rows are joined by 24 line ends: the notice comes on row 12 and the box on rows 21 to
  // 23.
  EXPECT_EQ(std::string(11, '\n') + At("", 28, "Please wait......Printing") + std::string(9, '\n') +
                At("", 26, "\xC9" + std::string(26, '\xCD') + "\xBB") + "\n" +
                At("", 26, "\xBA Press ENTER to continue. \xBA") + "\n" +
                At("", 26, "\xC8" + std::string(26, '\xCD') + "\xBC") + "\n\n",
            test::ScreenText(f.screen.frame()));
  std::string expected = At("", 30, "Credit cards on file") + "\r\n\r\n" + kTitles + "\r\n\r\n" +
                         kUnderlines + "\r\n\r\n";
  for (int i = 1; i <= 12; ++i) {
    std::string n = std::to_string(i);
    std::string money = i >= 10 ? "$ " + n + "00.00" : "$  " + n + "00.00";
    expected += ListRow("Card " + n, "A" + n, n + "/84", money) + "\r\n\r\n";
  }
  // A name past column 27 sends Tab 28 to a new line; the overflowed money runs past column 80.
  expected += std::string(30, 'W') + "\r\n" + ListRow("", "B", "C", "$%123456.00").substr(0, 80) +
              "\r\n" + "00\r\n";
  // The "00" takes the line that is blank after an ordinary row, so one blank line, not two, comes
  // before the end.
  expected += "\r\n" + At("", 34, "End of file.") + "\r\n\f\r\n";
  EXPECT_EQ(expected, f.printers.Output(3));
  EXPECT_EQ(1, f.printers.JobsFinished(3));
  EXPECT_TRUE(f.errors.empty());
}

TEST_F(CardListTest, PrinterThatIsNotReadyGetsTheFailedLineAgain) {
  f.disk.AddFile(kDataFilePath, Cards(3));
  // The length of the heading places the failure below: a card takes 80 characters and two line
  // ends of 2 bytes, so the second card starts 84 bytes after the heading.
  const std::string heading = At("", 30, "Credit cards on file") + "\r\n\r\n" + kTitles +
                              "\r\n\r\n" + kUnderlines + "\r\n\r\n";
  // Fails at the first byte of the second card's line.
  f.printers.FailSend(1, PrinterCondition::kNotReady, static_cast<int>(heading.size()) + 84, 2);
  // These are the same four Enters as in a listing without errors; the two errors take none of
  // them.
  f.keyboard.Type("p1\r\r\r\r");
  ASSERT_TRUE(f.Run(CardList));
  EXPECT_EQ((std::vector<int>{24, 24}), f.errors);
  std::string expected = heading;
  for (int i = 1; i <= 3; ++i) {
    std::string n = std::to_string(i);
    expected += ListRow("Card " + n, "A" + n, n + "/84", "$  " + n + "00.00") + "\r\n\r\n";
  }
  expected += "\r\n" + At("", 34, "End of file.") + "\r\n\f\r\n";
  // Comparing the whole output shows that the retried line is printed once and that the heading
  // and first card are not repeated.
  EXPECT_EQ(expected, f.printers.Output(1));
}

TEST_F(CardListTest, OnlyTheFirstFiftyCardsAreListed) {
  f.disk.AddFile(kDataFilePath, Cards(60));
  f.keyboard.Type("p2\r\r\r\r");
  ASSERT_TRUE(f.Run(CardList));
  const std::string& out = f.printers.Output(2);
  EXPECT_NE(std::string::npos, out.find("Card 50 "));
  EXPECT_EQ(std::string::npos, out.find("Card 51"));
  EXPECT_EQ("Card 50", f.session.cards[50].cardName);
}

TEST_F(CardListTest, MissingFileIsAskedForUntilItIsThere) {
  f.onError = [&] {
    // The file appears during the second error, so the third attempt finds it and exactly two
    // errors are recorded.
    if (f.errors.size() == 2) f.disk.AddFile(kDataFilePath, Cards(1));
  };
  f.keyboard.Type("p1\r\r\r\r");
  ASSERT_TRUE(f.Run(CardList));
  EXPECT_EQ((std::vector<int>{53, 53}), f.errors);
  EXPECT_NE(std::string::npos, f.printers.Output(1).find("Card 1 "));
}

}  // namespace
}  // namespace twk
