/*
 * Drives a text screen of 25 rows and 80 columns against a fake display and a scripted keyboard,
 * and checks the cells, the position and the frames it hands over. Output goes into the screen's
 * frame at the current position with the current attribute; line ends and scrolling act on a
 * viewport of rows, with row 25 outside it by default. Time is the keyboard's own clock, which the
 * tests advance by hand to decide when long output presents a frame. The last tests cover
 * RepeatedDrawing, which skips a drawing while the screen still shows it.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/fake_display.h"
#include "support/raised_code.h"
#include "support/scripted_keyboard.h"
#include "support/stepped_keyboard.h"

namespace twk {
namespace {

using test::CellsText;
using test::RowText;

struct Position {
  int row, col;
  bool operator==(const Position&) const = default;
};

// Lets a failed comparison print the row and column instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "(" << p.row << ", " << p.col << ")";
}

// The display and the keyboard are declared before the screen because members are built in that
// order and the screen is constructed from both.
struct ScreenFixture : ::testing::Test {
  test::FakeDisplay display;
  test::ScriptedKeyboard keyboard;
  TextScreen screen{display, keyboard};

  Position At() const { return {screen.row(), screen.col()}; }
  const Frame& frame() const { return screen.frame(); }
  std::string Row(int row) const { return RowText(frame(), row); }
  // Labels rows 1-25 with a letter each, so moved rows can be told apart.
  void LabelRows() {
    for (int row = 1; row <= 25; ++row) {
      screen.SetPosition(row, 1);
      // Row 1 gets 'A' and row 25 gets 'Y'. Writing in column 1 never fills a row, so labelling
      // causes no scrolling, but the position ends up at row 25, column 2, and tests must set
      // their own afterwards.
      screen.PutChar(static_cast<std::uint8_t>('A' + row - 1));
    }
  }
};

using TextScreenTest = ScreenFixture;

TEST_F(TextScreenTest, StartsGreyOnBlackWithViewportOneToTwentyFour) {
  // The attribute holds the background in the high four bits and the foreground in the low four,
  // so 7 is grey on black.
  EXPECT_EQ(screen.attribute(), 7);
  EXPECT_EQ(screen.top(), 1);
  EXPECT_EQ(screen.bottom(), 24);
  EXPECT_EQ(screen.border(), 0);
  EXPECT_EQ(frame().cursor, CursorShape::kHidden);
}

TEST_F(TextScreenTest, EightyCharactersThenLineEndAdvanceOneRow) {
  // The eightieth character leaves the position at column 81 instead of moving on, so the line end
  // that follows advances one row and leaves no empty row between.
  screen.PrintLine(std::string(80, 'x'));
  EXPECT_EQ(At(), (Position{2, 1}));
  EXPECT_EQ(Row(1), std::string(80, 'x'));
  EXPECT_EQ(Row(2), std::string(80, ' '));
}

TEST_F(TextScreenTest, RowFullStateWaitsForTheNextPrintable) {
  screen.Locate(5, 80);
  screen.PutChar('a');
  // Column 81 means that the row is full and the wrap is still owed. The next printable character
  // pays it before it is drawn, which is why 'b' lands in column 1 of row 6.
  EXPECT_EQ(At(), (Position{5, 81}));
  screen.PutChar('b');
  EXPECT_EQ(At(), (Position{6, 2}));
  EXPECT_EQ(frame().at(6, 1).ch, 'b');

  // On the viewport's last row the next printable scrolls first.
  screen.Locate(24, 80);
  screen.PutChar('c');
  // Filling the last cell does not scroll; this character does. The 'c' written at row 24 is
  // therefore found at row 23 afterwards.
  screen.PutChar('d');
  EXPECT_EQ(At(), (Position{24, 2}));
  EXPECT_EQ(frame().at(23, 80).ch, 'c');
  EXPECT_EQ(frame().at(24, 1).ch, 'd');
  EXPECT_EQ(frame().at(5, 1).ch, 'b');  // row 6 moved up to 5
}

TEST_F(TextScreenTest, FitRuleMovesWholeItemsThatDoNotFit) {
  const std::string thirty(30, 'm');
  // Columns 60 to 80 leave room for 21 characters, so all thirty move to the next row and the rest
  // of row 3 stays blank.
  screen.Locate(3, 60);
  screen.PrintText(thirty);
  EXPECT_EQ(CellsText(frame(), 4, 1, 30), thirty);
  EXPECT_EQ(At(), (Position{4, 31}));

  screen.Locate(10, 1);
  // A text longer than a row cannot fit anywhere. Started in column 1 it is not moved but runs on,
  // 80 characters on row 10 and the other 20 on row 11.
  screen.PrintText(std::string(100, 'h'));
  EXPECT_EQ(Row(10), std::string(80, 'h'));
  EXPECT_EQ(CellsText(frame(), 11, 1, 21), std::string(20, 'h') + " ");
  EXPECT_EQ(At(), (Position{11, 21}));

  // An item that exactly fills the row's rest stays on it, leaving the row full.
  screen.Locate(15, 71);
  screen.PrintText(std::string(10, 'f'));
  EXPECT_EQ(At(), (Position{15, 81}));
  // In the row-full state there is no room at all, and an empty text never ends the line.
  screen.PrintText("");
  EXPECT_EQ(At(), (Position{15, 81}));
  screen.PrintText("z");
  EXPECT_EQ(At(), (Position{16, 2}));
}

TEST_F(TextScreenTest, NumberItemsCarryTheirBlanksUnderTheFitRule) {
  screen.Locate(5, 1);
  screen.PrintText("Entry # :");
  // The number is printed as " 1 ", with a blank in place of the plus sign and one after it. Nine
  // characters of text and these three end in column 12.
  screen.PrintText(1.0f);
  EXPECT_EQ(CellsText(frame(), 5, 1, 12), "Entry # : 1 ");
  EXPECT_EQ(At(), (Position{5, 13}));

  // Three characters do not fit in two columns; a formatted number ignores the fit rule.
  screen.Locate(6, 79);
  screen.PrintText(-2.0f);
  EXPECT_EQ(CellsText(frame(), 7, 1, 3), "-2 ");
  screen.Locate(9, 76);
  // The seven characters start in column 76, so five are drawn on row 9 and the last two wrap to
  // row 10.
  screen.PrintText(Using{"$###.##", 5.0f});
  EXPECT_EQ(CellsText(frame(), 9, 76, 80) + CellsText(frame(), 10, 1, 2), "$  5.00");
}

TEST_F(TextScreenTest, TabAndSpc) {
  // Tab takes its target modulo 80, so 90 gives (90 - 1) mod 80 + 1 = column 10. A target to the
  // left of the position is reached on the next row. Spc counts modulo 80 as well, and a negative
  // count writes nothing.
  struct Case {
    int startCol;
    bool isTab;
    int n;
    Position end;
    int blanks;  // blanks written from the start position on
  } cases[] = {
      {36, true, 36, {10, 36}, 0},   // to the current column: nothing
      {1, true, 1, {10, 1}, 0},      // Tab(1) at column 1
      {1, true, 0, {10, 1}, 0},      // Tab(0) at column 1
      {1, true, -7, {10, 1}, 0},     // negative acts as 1
      {5, true, 1, {11, 1}, 0},      // Tab(1) at a later column ends the line
      {36, true, 80, {10, 80}, 44},  // Tab(80) from column 36
      {1, true, 90, {10, 10}, 9},    // (90 - 1) mod 80
      {20, true, 10, {11, 10}, 9},   // already past: line end, then blanks
      {10, false, 2, {10, 12}, 2},  {10, false, -3, {10, 10}, 0},
      {10, false, 83, {10, 13}, 3},  // 83 mod 80
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.startCol) + (c.isTab ? " Tab " : " Spc ") + std::to_string(c.n));
    // The screen is cleared in one colour and the item is printed in another, so the cells with
    // attribute 0x4E are exactly the blanks that the item wrote. The clear has to come before the
    // second SetColor, or the whole area would count as painted.
    screen.SetColor(7, 0);
    screen.ClearScreen();
    screen.SetColor(14, 4);
    screen.Locate(10, c.startCol);
    if (c.isTab) {
      screen.PrintText(Tab{c.n});
    } else {
      screen.PrintText(Spc{c.n});
    }
    EXPECT_EQ(At(), c.end);
    int painted = 0;
    for (int row = 10; row <= 11; ++row)
      for (int col = 1; col <= 80; ++col) painted += frame().at(row, col).attr == 0x4E;
    EXPECT_EQ(painted, c.blanks);
  }
}

TEST_F(TextScreenTest, TabToEightyLeavesRoomForOneCharacter) {
  screen.Locate(7, 36);
  // Writes blanks up to column 79 and stops in column 80, which is still free. The character then
  // fills the row without wrapping.
  screen.PrintText(Tab{80});
  screen.PrintText("|");
  EXPECT_EQ(frame().at(7, 80).ch, '|');
  EXPECT_EQ(At(), (Position{7, 81}));
}

// Column 81 is past the target, so the tab first ends the line. The wrap still owed must not add a
// second row, or the position would be in row 9.
TEST_F(TextScreenTest, TabInRowFullStateEndsTheLine) {
  screen.Locate(7, 80);
  screen.PutChar('x');
  screen.PrintText(Tab{5});
  EXPECT_EQ(At(), (Position{8, 5}));
}

TEST_F(TextScreenTest, ControlCodes) {
  screen.SetTextViewport(4, 20);
  struct Case {
    Position from;
    std::uint8_t code;
    Position to;
  } cases[] = {
      {{10, 1}, 9, {10, 9}},    {{10, 9}, 9, {10, 17}},   {{10, 75}, 9, {10, 81}},
      {{10, 81}, 9, {11, 9}},   {{10, 40}, 10, {11, 1}},  {{10, 40}, 13, {11, 1}},
      {{10, 40}, 11, {4, 1}},   {{10, 40}, 28, {10, 41}}, {{10, 80}, 28, {11, 1}},
      {{10, 81}, 28, {11, 1}},  {{20, 80}, 28, {20, 80}}, {{25, 80}, 28, {25, 80}},
      {{10, 40}, 29, {10, 39}}, {{10, 1}, 29, {9, 80}},   {{4, 1}, 29, {4, 1}},
      {{10, 81}, 29, {10, 80}}, {{10, 40}, 30, {9, 40}},  {{4, 40}, 30, {4, 40}},
      {{25, 40}, 30, {25, 40}}, {{10, 40}, 31, {11, 40}}, {{20, 40}, 31, {20, 40}},
      {{25, 40}, 31, {25, 40}}, {{10, 40}, 7, {10, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " from column " + std::to_string(c.from.col));
    // SetPosition is used because Locate refuses column 81, from which several cases start.
    screen.SetPosition(c.from.row, c.from.col);
    screen.PutChar(c.code);
    EXPECT_EQ(At(), c.to);
  }
  // The table has code 7 once, and the other codes must stay silent.
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(frame().at(10, 40).ch, ' ');  // no code above printed anything
}

TEST_F(TextScreenTest, TabCodeWritesBlanksAndFormFeedClearsTheViewport) {
  LabelRows();
  screen.SetTextViewport(4, 20);
  screen.SetColor(14, 1);
  screen.SetPosition(10, 1);
  screen.PutChar(9);
  // A tab from column 1 moves to column 9 by writing eight blanks in the current colours, so
  // columns 1 and 8 are the ends of that run. Attribute 0x1E is background 1 and foreground 14.
  EXPECT_EQ(frame().at(10, 1), (Cell{' ', 0x1E}));
  EXPECT_EQ(frame().at(10, 8), (Cell{' ', 0x1E}));
  screen.SetPosition(12, 30);
  screen.PutChar(12);
  EXPECT_EQ(At(), (Position{4, 1}));
  // Rows 3 and 21 border the viewport and keep their labels, which shows that the clear stops at
  // both edges.
  EXPECT_EQ(Row(3)[0], 'C');
  EXPECT_EQ(frame().at(4, 1), (Cell{' ', 0x1E}));
  EXPECT_EQ(frame().at(20, 1), (Cell{' ', 0x1E}));
  EXPECT_EQ(Row(21)[0], 'U');
  EXPECT_EQ(Row(25)[0], 'Y');
}

TEST_F(TextScreenTest, ControlCodesOtherThanTheTableArePrinted) {
  // Codes below 32 without a control function are drawn as characters, and that includes 0, so
  // text must not be taken to end at a zero. The nine codes fill columns 1 to 9.
  const std::uint8_t printable[] = {0, 1, 6, 8, 14, 26, 27, 127, 255};
  screen.Locate(2, 1);
  for (std::uint8_t code : printable) screen.PutChar(code);
  EXPECT_EQ(At(), (Position{2, 10}));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(frame().at(2, i + 1).ch, printable[i]);
}

TEST_F(TextScreenTest, LineEndScrollsOnlyTheViewport) {
  LabelRows();
  screen.SetTextViewport(4, 24);
  screen.SetColor(14, 4);
  screen.Locate(24, 10);
  screen.PrintLine();
  EXPECT_EQ(At(), (Position{24, 1}));
  EXPECT_EQ(Row(3)[0], 'C');
  // Row 4 held 'D', which is scrolled out, and the rows below it move up by one. The new last row
  // is blank in the current colours, not in those of the row it replaces.
  EXPECT_EQ(Row(4)[0], 'E');
  EXPECT_EQ(Row(23)[0], 'X');
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(frame().at(24, 1).attr, 0x4E);
  EXPECT_EQ(Row(25)[0], 'Y');
  EXPECT_EQ(screen.scrollCount(), 1);
}

TEST_F(TextScreenTest, LineEndOnRowTwentyFiveActsOnTheViewportsLastRow) {
  LabelRows();
  screen.Locate(25, 5);
  screen.PrintLine();
  // Row 25 lies below the viewport, so there is no next row to move to. The viewport scrolls by
  // one instead and the position goes to the start of its last row; row 25 keeps its text.
  EXPECT_EQ(At(), (Position{24, 1}));
  EXPECT_EQ(Row(1)[0], 'B');
  EXPECT_EQ(Row(24)[0], ' ');
  EXPECT_EQ(Row(25)[0], 'Y');

  // With a viewport that includes row 25, row 25 scrolls too.
  screen.SetTextViewport(1, 25);
  screen.Locate(25, 1);
  screen.PrintLine();
  EXPECT_EQ(At(), (Position{25, 1}));
  EXPECT_EQ(Row(24)[0], 'Y');
  EXPECT_EQ(Row(25)[0], ' ');

  // Above the viewport a line end just moves down.
  screen.SetTextViewport(10, 20);
  screen.SetPosition(3, 7);
  screen.LineEnd();
  EXPECT_EQ(At(), (Position{4, 1}));
}

// With argument 2 the clear covers the viewport alone. Without an argument it also clears row 25,
// but not the rows between the viewport and row 25. Both forms use the current colours and move to
// the viewport's first cell.
TEST_F(TextScreenTest, ClearScreenForms) {
  LabelRows();
  screen.SetTextViewport(4, 22);
  screen.SetColor(7, 1);
  screen.ClearScreen(2);
  EXPECT_EQ(At(), (Position{4, 1}));
  EXPECT_EQ(Row(3)[0], 'C');
  EXPECT_EQ(frame().at(4, 1), (Cell{' ', 0x17}));
  EXPECT_EQ(frame().at(22, 80), (Cell{' ', 0x17}));
  EXPECT_EQ(Row(23)[0], 'W');
  EXPECT_EQ(Row(25)[0], 'Y');

  screen.SetColor(7, 2);
  screen.Locate(10, 10);
  screen.ClearScreen();
  EXPECT_EQ(At(), (Position{4, 1}));
  EXPECT_EQ(Row(3)[0], 'C');
  EXPECT_EQ(frame().at(22, 1), (Cell{' ', 0x27}));
  EXPECT_EQ(Row(23)[0], 'W');  // between the viewport and row 25
  EXPECT_EQ(Row(24)[0], 'X');
  EXPECT_EQ(frame().at(25, 1), (Cell{' ', 0x27}));
  EXPECT_EQ(frame().at(25, 80), (Cell{' ', 0x27}));
}

// The cases build on each other, because an omitted value keeps what the case before left.
// Foreground 30 is 16 + 14: the 16 becomes the blink bit 0x80, so with background 4 the attribute
// is 0x80 + 0x40 + 0x0E = 0xCE. The background is reduced modulo 8, which turns 12 into 4.
TEST_F(TextScreenTest, ColoursAndAttribute) {
  struct Case {
    std::optional<int> fg, bg, border;
    int attribute, borderAfter;
  } cases[] = {
      {14, 4, 4, 0x4E, 4},
      {14, 4, std::nullopt, 0x4E, 4},             // border kept
      {7, 12, std::nullopt, 0x47, 4},             // 12 mod 8
      {30, std::nullopt, std::nullopt, 0xCE, 4},  // blinking yellow
      {std::nullopt, std::nullopt, 0, 0xCE, 0},
      {15, 0, 0, 0x0F, 0},
  };
  for (const Case& c : cases) {
    screen.SetColor(c.fg, c.bg, c.border);
    EXPECT_EQ(screen.attribute(), c.attribute);
    EXPECT_EQ(screen.border(), c.borderAfter);
  }
  screen.SetColor(14, 4);
  screen.Locate(1, 1);
  screen.PrintText("x");
  EXPECT_EQ(frame().at(1, 1), (Cell{'x', 0x4E}));
}

TEST_F(TextScreenTest, OutOfRangeArgumentsRaiseFiveAndChangeNothing) {
  screen.SetColor(14, 4, 4);
  screen.SetTextViewport(4, 24);
  screen.Locate(12, 40);
  // frame() returns a reference to the live frame, so a copy is needed to have something to
  // compare with after the calls.
  const Frame before = frame();
  const auto unchanged = [&] {
    EXPECT_EQ(At(), (Position{12, 40}));
    EXPECT_EQ(screen.attribute(), 0x4E);
    EXPECT_EQ(screen.border(), 4);
    EXPECT_EQ(screen.top(), 4);
    EXPECT_EQ(screen.bottom(), 24);
    EXPECT_EQ(frame().cells, before.cells);
  };
  // Foregrounds run from 0 to 31, backgrounds and borders from 0 to 15. Locate takes rows of the
  // viewport or row 25, which is why row 2 is refused here. Arguments are checked before one of
  // them is stored, so a bad border leaves the valid colours in the same call without effect.
  const std::function<void()> calls[] = {
      [&] { screen.SetColor(32); },
      [&] { screen.SetColor(14, 16); },
      [&] { screen.SetColor(7, 1, 16); },
      [&] { screen.SetColor(-1, 1); },
      [&] { screen.SetColor(1, 2, 300); },
      [&] { screen.SetColor(std::nullopt); },
      [&] { screen.SetColor(7, 1, -2); },  // the valid ones are not taken either
      [&] { screen.Locate(2, 12); },
      [&] { screen.Locate(12, 0); },
      [&] { screen.Locate(12, 81); },
      [&] { screen.Locate(-1); },
      [&] { screen.Locate(std::nullopt, 0); },
      [&] { screen.Locate(26, 1); },
      [&] { screen.Locate(3, 90); },
      [&] { screen.SetTextViewport(0, 10); },
      [&] { screen.SetTextViewport(11, 10); },
      [&] { screen.SetTextViewport(1, 26); },
      [&] { screen.ClearScreen(3); },
  };
  int i = 0;
  for (const auto& call : calls) {
    SCOPED_TRACE("call " + std::to_string(i++));
    EXPECT_EQ(test::RaisedCode(call), 5);
    unchanged();
  }
}

TEST_F(TextScreenTest, LocateKeepsOmittedValuesAndAllowsRowTwentyFive) {
  screen.SetTextViewport(4, 24);
  // Row 25 can be reached even though the viewport ends at row 24. The calls after it give only
  // one value each, and the other coordinate is taken from the current position.
  screen.Locate(25, 3);
  EXPECT_EQ(At(), (Position{25, 3}));
  screen.Locate(10);
  EXPECT_EQ(At(), (Position{10, 3}));
  screen.Locate(std::nullopt, 70);
  EXPECT_EQ(At(), (Position{10, 70}));
}

TEST_F(TextScreenTest, InKeyNeverBlocks) {
  EXPECT_EQ(screen.InKey(), "");
  keyboard.Extended(59);
  keyboard.Key(13);
  keyboard.Key(kCtrlBreak.ch, kCtrlBreak.scan);
  keyboard.Key(kNoPcKey.ch, kNoPcKey.scan);
  keyboard.Key('a', 30);
  // A key without a character comes as two bytes, a zero and its scan code, and 59 is 0x3b. The
  // length is passed because the zero would otherwise end the literal. An empty string means that
  // no key is waiting.
  EXPECT_EQ(screen.InKey(), std::string("\0\x3b", 2));
  EXPECT_EQ(screen.InKey(), "\r");
  EXPECT_EQ(screen.InKey(), "a");  // Ctrl+Break and a key without a PC code dropped
  EXPECT_EQ(screen.InKey(), "");
  EXPECT_EQ(keyboard.waits, 0);
}

TEST_F(TextScreenTest, AwaitKeyDrawsTheFrameAndWaits) {
  keyboard.Type("q");
  screen.PrintText("hello");
  EXPECT_EQ(screen.AwaitKey(), "q");
  // The text must be on the display before the screen blocks for a key, or the user would be
  // waiting in front of an old picture.
  EXPECT_GE(display.presents, 1);
  EXPECT_EQ(RowText(display.last, 1).substr(0, 5), "hello");
  // When the script has no more keys, waiting throws HostEnd instead of hanging the test.
  EXPECT_THROW(screen.AwaitKey(), HostEnd);  // the script is over
}

TEST_F(TextScreenTest, PauseDrawsWaitsAndKeepsKeysQueued) {
  keyboard.Type("ab");
  const Clock::time_point start = keyboard.now;
  screen.Pause(700);
  // The pause runs on the keyboard's clock, so the test takes no real time. Keys typed before it
  // neither shorten it nor get lost; DiscardKeys is the call that empties the queue.
  EXPECT_EQ(keyboard.now - start, std::chrono::milliseconds(700));
  EXPECT_EQ(display.presents, 1);
  EXPECT_EQ(screen.InKey(), "a");
  EXPECT_EQ(screen.InKey(), "b");

  keyboard.Type("c");
  screen.Pause(10);
  screen.DiscardKeys();
  EXPECT_EQ(screen.InKey(), "");
}

TEST_F(TextScreenTest, LongOutputDrawsAFrameOnTheClock) {
  screen.PrintText("a");
  // The count is taken after the first output, so it does not matter whether that one presented a
  // frame.
  const int before = display.presents;
  keyboard.now += std::chrono::milliseconds(20);
  screen.PrintText("b");
  EXPECT_EQ(display.presents, before + 1);
  // The clock has not moved since the last frame, so this output is drawn into the cells but not
  // presented yet.
  screen.PrintText("c");
  EXPECT_EQ(display.presents, before + 1);
}

// A screen drawn after a key or a pause comes whole in one frame, however long the wait took:
// the frame clock of long output runs from the end of the wait.
TEST(TextScreenFrameTest, OutputAfterAKeyOrAPauseComesInOneFrame) {
  test::FakeDisplay display;
  test::SteppedKeyboard keyboard;
  // Each wait moves the clock on by a second, far more than a frame interval. If the frame clock
  // still ran from before the wait, the first output after it would present a half-drawn screen.
  keyboard.onWait = [&] { keyboard.now += std::chrono::seconds(1); };  // a user slow to type
  TextScreen screen(display, keyboard);
  keyboard.Type(" ");
  const std::pair<const char*, std::function<void()>> waits[] = {
      {"a key", [&] { EXPECT_EQ(" ", screen.AwaitKey()); }},
      {"a pause", [&] { screen.Pause(300); }},
  };
  for (const auto& [what, wait] : waits) {
    SCOPED_TRACE(what);
    wait();
    const int before = display.presents;
    screen.ClearScreen();
    for (int row = 0; row < 20; ++row) screen.PrintLine("a line of the next screen");
    // A clear and twenty lines at one moment of the clock must not present a frame, because the
    // user would see the screen being built up.
    EXPECT_EQ(before, display.presents);
    keyboard.now += std::chrono::milliseconds(20);  // long output still gets its frames
    screen.PrintText("x");
    EXPECT_EQ(before + 1, display.presents);
  }
}

// A repeated drawing runs again only after something else has changed the screen; while it is
// skipped the frame clock still gives frames.
TEST_F(TextScreenTest, RepeatedDrawingRunsWhenTheScreenChanged) {
  int runs = 0;
  RepeatedDrawing notice;
  // Each step offers the same drawing again, as a loop reporting its progress would. The counter
  // inside tells whether the drawing was really run.
  auto step = [&] {
    notice.Show(screen, [&] {
      ++runs;
      screen.ClearScreen();
      screen.Locate(12, 32);
      screen.PrintLine("*** Encoding ***");
    });
  };
  // Each entry changes the screen through a different call. The last one sets the limits that the
  // viewport already has, and the drawing must run again even then.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"a character", [&] { screen.PutChar('x'); }},
      {"a position", [&] { screen.Locate(3, 3); }},
      {"a colour", [&] { screen.SetColor(14); }},
      {"a clear", [&] { screen.ClearScreen(); }},
      {"the cursor", [&] { screen.SetCursor(CursorShape::kBlock, 1, 1); }},
      {"the viewport", [&] { screen.SetTextViewport(1, 24); }},
  };
  step();
  step();
  EXPECT_EQ(runs, 1);
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    const int before = runs;
    change();
    step();
    // The second step must be skipped, so what the drawing itself does to the screen does not
    // count as a change from outside.
    step();
    EXPECT_EQ(runs, before + 1);
  }
  EXPECT_EQ(Row(12).substr(31, 16), "*** Encoding ***");

  const int presents = display.presents;
  keyboard.now += std::chrono::milliseconds(20);
  // This many skipped steps in a row contain exactly one at which the clock is read. With 20
  // milliseconds gone, that reading gives one frame.
  for (unsigned i = 0; i < RepeatedDrawing::kStepsPerClockRead; ++i) step();
  EXPECT_EQ(display.presents, presents + 1);
}

// Many steps in one call are those steps one by one: the first may draw, and the frame clock is
// read where the count of skipped steps passes a multiple of kStepsPerClockRead.
TEST_F(TextScreenTest, RepeatedDrawingTakesManyStepsAsOneByOne) {
  int runs = 0;
  RepeatedDrawing notice;
  const auto draw = [&] {
    ++runs;
    screen.ClearScreen();
  };
  // The first of the three steps draws and the other two are skipped, so the count stands at 2.
  // The next call brings it to kStepsPerClockRead - 1, one short of a clock reading, and no frame
  // appears although time has passed. The single step after that completes the count and presents
  // the frame.
  notice.Show(screen, draw, 3);
  EXPECT_EQ(runs, 1);
  const int presents = display.presents;
  keyboard.now += std::chrono::milliseconds(20);
  notice.Show(screen, draw, RepeatedDrawing::kStepsPerClockRead - 3);
  EXPECT_EQ(display.presents, presents);
  notice.Show(screen, draw, 1);
  EXPECT_EQ(display.presents, presents + 1);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace twk
