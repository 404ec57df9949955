/*
 * Checks the shell's boxes, page header and key waits by what they leave on the screen. Each
 * fixture test draws through a TextScreen on a fake display, with keys queued on a scripted
 * keyboard, and then examines the frame, the cursor and the current colours. Characters and
 * colours are checked separately, so a box with the right text in the wrong colours still fails.
 */
#include "shell/boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_display.h"
#include "support/scripted_keyboard.h"

namespace twk {
namespace {

using test::CellsText;
using test::RowText;

// The background is in the high four bits and the foreground in the low four: 4 * 16 + 14 = 0x4E.
constexpr int kBoxAttr = 0x4E;  // yellow on red

struct BoxesTest : ::testing::Test {
  test::FakeDisplay display;
  test::ScriptedKeyboard keyboard;
  // Members are built in the order they are declared, so the display and keyboard must stand
  // before the screen that is given them.
  TextScreen screen{display, keyboard};

  const Frame& frame() const { return screen.frame(); }
  std::string Row(int row) const { return RowText(frame(), row); }
  // Every cell of rows top..bottom, columns left..right, has `attr`.
  bool Painted(int top, int bottom, int left, int right, int attr) const {
    for (int row = top; row <= bottom; ++row)
      for (int col = left; col <= right; ++col)
        if (frame().at(row, col).attr != attr) return false;
    return true;
  }
};

// One line of a box, `inner` cells between two border cells, so inner + 2 columns wide.
std::string Frame3(char left, char fill, char right, int inner) {
  return std::string(1, left) + std::string(inner, fill) + std::string(1, right);
}

const char kTL = static_cast<char>(201), kTR = static_cast<char>(187), kBL = static_cast<char>(200),
           kBR = static_cast<char>(188), kH = static_cast<char>(205), kV = static_cast<char>(186);

TEST_F(BoxesTest, DrawBoxFillsItsRowsAndColumnsInTheCurrentColours) {
  screen.SetColor(14, 4, 4);
  screen.ClearScreen();
  screen.SetColor(7, 1);
  // Nineteen rows under a top border on row 2 fill rows 3 to 21 and put the bottom border on 22.
  // An inner width of 54 from column 12 puts the right border on 12 + 54 + 1 = 67.
  const std::vector<BoxRow> rows(19);
  DrawBox(screen, 2, 12, 54, rows);
  EXPECT_EQ(CellsText(frame(), 2, 12, 67), Frame3(kTL, kH, kTR, 54));
  for (int row = 3; row <= 21; ++row)
    EXPECT_EQ(CellsText(frame(), row, 12, 67), Frame3(kV, ' ', kV, 54)) << row;
  EXPECT_EQ(CellsText(frame(), 22, 12, 67), Frame3(kBL, kH, kBR, 54));
  EXPECT_TRUE(Painted(2, 22, 12, 67, 0x17));
  EXPECT_TRUE(Painted(2, 22, 1, 11, kBoxAttr));  // outside keeps the cleared colours
  EXPECT_TRUE(Painted(2, 22, 68, 80, kBoxAttr));
  EXPECT_TRUE(Painted(1, 1, 1, 80, kBoxAttr));
  EXPECT_TRUE(Painted(23, 23, 1, 80, kBoxAttr));
  EXPECT_EQ(screen.row(), 23);
  EXPECT_EQ(screen.col(), 1);
}

TEST_F(BoxesTest, DrawBoxPlacesTextsAtTheirColumns) {
  // The number is a screen column, not an offset in the box. With the border on column 2, a text
  // at 6 has three blanks before it, and one at 3 with eight characters reaches the last inner
  // cell, 10.
  const BoxRow rows[] = {{"left", 6}, {}, {"fills it", 3}};
  DrawBox(screen, 5, 2, 8, rows);
  EXPECT_EQ(CellsText(frame(), 6, 2, 11), std::string(1, kV) + "   left " + kV);
  EXPECT_EQ(CellsText(frame(), 7, 2, 11), Frame3(kV, ' ', kV, 8));
  EXPECT_EQ(CellsText(frame(), 8, 2, 11), std::string(1, kV) + "fills it" + kV);
  EXPECT_EQ(screen.row(), 10);
}

TEST_F(BoxesTest, MessageBoxIsYellowOnRedAndStaysSo) {
  // The text sets the width: its 26 characters, outer blanks included, make a box from column 26
  // to 53.
  MessageBox(screen, 21, 26, " Press ENTER to continue. ");
  EXPECT_EQ(CellsText(frame(), 21, 26, 53), Frame3(kTL, kH, kTR, 26));
  EXPECT_EQ(CellsText(frame(), 22, 26, 53), std::string(1, kV) + " Press ENTER to continue. " + kV);
  EXPECT_EQ(CellsText(frame(), 23, 26, 53), Frame3(kBL, kH, kBR, 26));
  EXPECT_TRUE(Painted(21, 23, 26, 53, kBoxAttr));
  EXPECT_EQ(frame().at(22, 25).attr, 7);
  EXPECT_EQ(frame().at(22, 54).attr, 7);
  EXPECT_EQ(screen.attribute(), kBoxAttr);
}

TEST_F(BoxesTest, QuestionBoxStandsInsideItsEmptyRow) {
  screen.SetColor(7, 1);
  QuestionBox(screen, 11, 23, 33);
  EXPECT_EQ(CellsText(frame(), 11, 23, 57), Frame3(kTL, kH, kTR, 33));
  EXPECT_EQ(CellsText(frame(), 12, 23, 57), Frame3(kV, ' ', kV, 33));
  EXPECT_EQ(CellsText(frame(), 13, 23, 57), Frame3(kBL, kH, kBR, 33));
  EXPECT_TRUE(Painted(11, 13, 23, 57, kBoxAttr));
  EXPECT_EQ(screen.attribute(), kBoxAttr);
  // The cursor is left in the empty row, one blank after the border on column 23, where the
  // question is to be printed.
  EXPECT_EQ(screen.row(), 12);
  EXPECT_EQ(screen.col(), 25);
}

TEST_F(BoxesTest, PageHeaderClearsInTheColoursBeforeItAndEndsYellowOnBlack) {
  screen.Locate(10, 1);
  screen.PrintText("old text");
  screen.SetColor(7, 1, 3);
  PageHeader(screen, "Record Deletion", 33);
  EXPECT_EQ(Row(1), Frame3(kTL, kH, kTR, 78));
  // The title starts on column 33, after the border and 31 blanks; its 15 characters and 32 more
  // blanks fill the row up to the border on column 80.
  EXPECT_EQ(Row(2), std::string(1, kV) + std::string(31, ' ') + "Record Deletion" +
                        std::string(32, ' ') + kV);
  EXPECT_EQ(Row(3), Frame3(kBL, kH, kBR, 78));
  EXPECT_TRUE(Painted(1, 3, 1, 80, kBoxAttr));
  EXPECT_EQ(Row(10), std::string(80, ' '));
  EXPECT_TRUE(Painted(4, 25, 1, 80, 0x17));
  EXPECT_EQ(screen.attribute(), 0x0E);
  EXPECT_EQ(screen.border(), 0);
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.col(), 1);
}

// The column is 40 less half the length, with a half rounded to the even number: 11 gives 40 - 6 =
// 34 and 13 gives 40 - 6 = 34 too. Long texts are not held at column 1, so 83 gives -2.
TEST(CentredColumnTest, HalvesGoToTheEvenNeighbour) {
  const struct {
    int length;
    int column;
  } kCases[] = {{11, 34}, {13, 34}, {20, 30}, {0, 40}, {1, 40}, {3, 38},
                {78, 1},  {79, 0},  {80, 0},  {81, 0}, {83, -2}};
  for (const auto& c : kCases)
    EXPECT_EQ(c.column, CentredColumn(std::string(c.length, 'x'))) << c.length;
}

TEST_F(BoxesTest, WaitForEnterDropsOtherKeys) {
  keyboard.Key(27);
  keyboard.Type("y5 ");
  keyboard.Extended(59);
  keyboard.Type("\rq");
  screen.Locate(7, 7);
  WaitForEnter(screen);
  // The q typed after Enter is still there: the wait takes keys up to Enter and none beyond it.
  EXPECT_EQ(screen.InKey(), "q");
  EXPECT_EQ(screen.row(), 7);
  EXPECT_EQ(screen.col(), 7);
  EXPECT_EQ(test::ScreenText(frame()), std::string(24, '\n'));  // nothing echoed
}

TEST_F(BoxesTest, WaitForKeyReturnsTheFirstKeyOfAnyKind) {
  keyboard.Extended(72);
  keyboard.Type("a");
  // An extended key arrives as two characters, a zero and then its code. The length has to be
  // given, because the string would otherwise end at the zero.
  EXPECT_EQ(WaitForKey(screen), std::string("\0\x48", 2));
  EXPECT_EQ(WaitForKey(screen), "a");
  EXPECT_GE(display.presents, 1);  // the frame is drawn before waiting
}

}  // namespace
}  // namespace twk
