/*
 * Tests line input at two levels. ReplyEditor lets the user edit a reply in place on the screen
 * and returns it at Enter; InputLine puts a prompt before the reply, converts it to text or a
 * number and asks again when it is refused. Keys are queued before the call, because the call
 * returns only at Enter or throws BreakKey. Fast consoles can hand over many waiting keys at once,
 * Slow ones make the editor wait for each key, and both must leave the same screen.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/reply_editor.h"
#include "support/fake_display.h"
#include "support/scripted_keyboard.h"
#include "support/stepped_keyboard.h"

namespace twk {
namespace {

using test::CellsText;
using test::RowText;

using Keys = std::vector<KeyEvent>;

// The cast keeps bytes above 127 from turning negative where char is signed. A "\r" in the text
// becomes code 13 and so acts as Enter.
Keys Chars(std::string_view text) {
  Keys keys;
  for (char ch : text) keys.push_back({static_cast<unsigned char>(ch), 0});
  return keys;
}
KeyEvent Ctl(unsigned char code) {
  return {code, 0};
}
// Keys without a character carry 0 as their character and are told apart by the scan code alone.
KeyEvent Ext(unsigned char scan) {
  return {0, scan};
}
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const KeyEvent kEnter = Ctl(13), kBackspace = Ctl(8), kTabKey = Ctl(9), kEsc = Ctl(27);
const KeyEvent kDel = Ext(83), kLeft = Ext(75), kRight = Ext(77), kHome = Ext(71), kEnd = Ext(79),
               kIns = Ext(82), kCtrlLeft = Ext(115), kCtrlRight = Ext(116), kCtrlEnd = Ext(117);

// The screen is built from the display and the keyboard, so both must stay declared before it.
template <class KeyboardT>
struct Console {
  test::FakeDisplay display;
  KeyboardT keyboard;
  TextScreen screen{display, keyboard};

  void Queue(const Keys& keys) {
    for (const KeyEvent& key : keys) keyboard.Key(key.ch, key.scan);
  }
  const Frame& frame() const { return screen.frame(); }
  std::string Row(int row) const { return RowText(frame(), row); }
  // `count` cells read on from (row, col) across row ends, as a reply is laid out.
  std::string Run(int row, int col, int count) const {
    std::string text;
    for (int i = 0; i < count; ++i) {
      // The offset counts from column 1 of the first row. From column 78 the cell with i = 3 has
      // offset 80, which is column 1 of the next row.
      const int offset = col - 1 + i;
      text += static_cast<char>(frame().at(row + offset / 80, offset % 80 + 1).ch);
    }
    return text;
  }
};

using Fast = Console<test::ScriptedKeyboard>;
using Slow = Console<test::SteppedKeyboard>;

// The keys must end with Enter or a break key, or the editor is left waiting for more after the
// queue runs out.
std::string Edit(auto& console, int row, int col, const Keys& keys) {
  console.screen.Locate(row, col);
  console.Queue(keys);
  return ReplyEditor(console.screen).Edit();
}

// The X shows both where the index stands and which mode is on: it replaces the character there,
// or pushes it right while insert is on. Moving the cursor leaves insert, Del and Backspace keep
// it. Tab stops are counted from the start of the reply, not from the screen's edge, which is why
// both anchors give the same text: "ab" gets six blanks up to index 8, and at index 8 a full
// eight.
TEST(ReplyEditorTest, EditingKeysOnAShortAndAWrappingReply) {
  const KeyEvent x = Ctl('X');
  struct Case {
    const char* name;
    Keys keys;  // each case ends by typing X where the edit index is, then Enter
    const char* reply;
    int bells = 0;
  } cases[] = {
      {"backspace", Chars("hello") + Keys{kBackspace}, "hellX"},
      {"backspace at index 0", Chars("hello") + Keys{kHome, kBackspace}, "Xllo"},
      {"backspace on empty", {kBackspace}, "X"},
      {"del", Chars("hello") + Keys{kLeft, kLeft, kDel}, "helX"},
      {"del at end", Chars("hello") + Keys{kDel}, "helloX"},
      {"left at index 0", Chars("hello") + Keys{kHome, kLeft}, "Xello"},
      {"ctrl+] is left", Chars("hello") + Keys{Ctl(29)}, "hellX"},
      {"right", Chars("hello") + Keys{kHome, kRight}, "hXllo"},
      {"right at end types a blank", Chars("hello") + Keys{kRight}, "hello X"},
      {"ctrl+\\ is right", Chars("hi") + Keys{Ctl(28)}, "hi X"},
      {"ctrl+left", Chars("one two  ") + Keys{kCtrlLeft}, "one Xwo  "},
      {"ctrl+left twice", Chars("one, two") + Keys{kCtrlLeft, kCtrlLeft}, "Xne, two"},
      {"ctrl+b", Chars("one two") + Keys{Ctl(2)}, "one Xwo"},
      {"ctrl+right", Chars("one, two") + Keys{kHome, kCtrlRight}, "one, Xwo"},
      {"ctrl+right to end", Chars("one two") + Keys{kHome, kCtrlRight, Ctl(6)}, "one twoX"},
      {"home", Chars("hello") + Keys{kHome}, "Xello"},
      {"ctrl+k", Chars("hello") + Keys{Ctl(11)}, "Xello"},
      {"end", Chars("hello") + Keys{kHome, kEnd}, "helloX"},
      {"ctrl+n", Chars("hello") + Keys{kHome, Ctl(14)}, "helloX"},
      {"ctrl+end", Chars("hello") + Keys{kHome, kRight, kRight, kCtrlEnd}, "heX"},
      {"ctrl+e", Chars("hello") + Keys{kLeft, Ctl(5)}, "hellX"},
      {"esc", Chars("hello") + Keys{kEsc}, "X"},
      {"ctrl+u", Chars("hello") + Keys{Ctl(21)}, "X"},
      {"ins", Chars("hello") + Keys{kHome, kIns}, "Xhello"},
      {"ins twice", Chars("hello") + Keys{kHome, kIns, Ctl(18)}, "Xello"},
      {"tab", Chars("ab") + Keys{kTabKey}, "ab      X"},
      {"tab on a tab stop", Chars("abcdefgh") + Keys{Ctl(9)}, "abcdefgh        X"},
      {"tab inserts", Chars("abc") + Keys{kHome, kIns, kTabKey}, "        Xabc"},
      {"ctrl+j leaves insert", Chars("hello") + Keys{kHome, kIns, Ctl(10)}, "Xello"},
      {"left leaves insert", Chars("hello") + Keys{kHome, kIns, kRight}, "hXllo"},
      {"del keeps insert", Chars("hello") + Keys{kHome, kIns, kDel}, "Xello"},
      {"backspace keeps insert", Chars("hello") + Keys{kLeft, kIns, kBackspace}, "helXo"},
      {"typed ctrl letters", Keys{Ctl(1), Ctl(4), Ctl(26)}, "\x01\x04\x1aX"},
      {"function keys ignored", Chars("ab") + Keys{Ext(59), Ext(68), Ext(133), Ext(134), Ctl(20)},
       "abX"},
      {"other keys ring",
       Chars("ab") + Keys{Ext(72), Ext(80), Ext(73), Ext(81), Ext(119), Ext(118), Ext(30), Ext(84),
                          Ctl(7), Ctl(12), Ctl(30)},
       "abX", 11},
      {"a character without a PC code rings", Chars("ab") + Keys{kNoPcKey, kLeft, kNoPcKey}, "aX",
       2},
  };
  // Twenty cells from column 10 stay on one row; from column 78 only three fit, so the same cases
  // also cross the row end.
  const struct { int row, col; } anchors[] = {{5, 10}, {5, 78}};
  for (const auto& anchor : anchors) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at column " + std::to_string(anchor.col));
      Fast console;
      const std::string reply = Edit(console, anchor.row, anchor.col, c.keys + Keys{x, kEnter});
      EXPECT_EQ(reply, c.reply);
      EXPECT_EQ(console.display.bells, c.bells);
      // The screen shows the reply and blanks where longer versions of it stood.
      EXPECT_EQ(console.Run(anchor.row, anchor.col, 20),
                (reply + std::string(20, ' ')).substr(0, 20));
      // Enter ends the line from the cursor's row, which stands just after the X.
      const int cursor = static_cast<int>(reply.find('X')) + 1;
      // For "hellX" from column 78 the cursor index is 5, and (77 + 5) / 80 = 1: the cursor stands
      // on row 6 and Enter moves it to row 7.
      EXPECT_EQ(console.screen.row(), anchor.row + 1 + (anchor.col - 1 + cursor) / 80);
      EXPECT_EQ(console.screen.col(), 1);
    }
  }
}

TEST(ReplyEditorTest, LineEndIsTakenFromTheCursorsRow) {
  Fast console;
  // Columns 70 to 80 take eleven characters and "lmno" goes to row 9. Home brings the cursor back
  // to row 8, so Enter leads to row 9, where the end of the reply still stands. The whole reply is
  // returned wherever the cursor is.
  EXPECT_EQ(Edit(console, 8, 70, Chars("abcdefghijklmno") + Keys{kHome, kEnter}),
            "abcdefghijklmno");
  EXPECT_EQ(console.screen.row(), 9);
  EXPECT_EQ(console.screen.col(), 1);
  EXPECT_EQ(CellsText(console.frame(), 9, 1, 5), "lmno ");
}

TEST(ReplyEditorTest, AReplyEndingInColumnEightyPutsTheCursorOnTheNextRow) {
  Fast console;
  // Ten characters from column 71 fill the row to column 80, so the cursor already waits in column
  // 1 of row 11.
  EXPECT_EQ(Edit(console, 10, 71, Chars("0123456789") + Keys{kEnter}), "0123456789");
  EXPECT_EQ(console.screen.row(), 12);  // the cursor stood on row 11 at Enter

  // On the viewport's last row the cursor's new row scrolls the viewport in.
  Fast bottom;
  bottom.screen.Locate(23, 1);
  bottom.screen.PrintText("above");
  // The tenth character needs a row below 24, so the text scrolls and the reply now starts on row
  // 23. Backspace takes the cursor back to that row, and Enter then only moves to row 24, with no
  // second scroll.
  Edit(bottom, 24, 71, Chars("0123456789") + Keys{kBackspace, kEnter});
  EXPECT_EQ(bottom.screen.scrollCount(), 1);
  EXPECT_EQ(CellsText(bottom.frame(), 22, 1, 5), "above");
  EXPECT_EQ(CellsText(bottom.frame(), 23, 71, 80), "012345678 ");
}

TEST(ReplyEditorTest, TheBufferHoldsTwoHundredFiftyFiveCharacters) {
  Fast console;
  const std::string reply = Edit(console, 1, 1, Chars(std::string(256, 'k')) + Keys{kEnter});
  EXPECT_EQ(reply, std::string(255, 'k'));
  EXPECT_EQ(console.display.bells, 1);

  // Typing that would overflow is refused whole; overwriting inside the reply still works.
  Fast full;
  // From index 250 the next tab stop is 256, one more than the buffer holds, so the Tab rings and
  // adds nothing, not even some of its blanks. "bcdef" then fills the buffer to 255, and Right at
  // the end, which would type a blank, rings too. Z replaces the first character and needs no
  // room.
  const std::string edited = Edit(full, 1, 1,
                                  Chars(std::string(250, 'a')) + Keys{kTabKey} + Chars("bcdef") +
                                      Keys{kRight} + Keys{kHome} + Chars("Z") + Keys{kEnter});
  EXPECT_EQ(edited, "Z" + std::string(249, 'a') + "bcdef");
  EXPECT_EQ(full.display.bells, 2);
  EXPECT_EQ(RowText(full.frame(), 4).substr(0, 15), std::string(10, 'a') + "bcdef");
}

TEST(ReplyEditorTest, WrapsAndScrollsInsideTheViewportOnly) {
  Fast console;
  // One letter per row, A for row 1 to Y for row 25, shows afterwards which rows have moved.
  for (int row = 1; row <= 25; ++row) {
    console.screen.SetPosition(row, 1);
    console.screen.PutChar(static_cast<std::uint8_t>('A' + row - 1));
  }
  console.screen.SetTextViewport(4, 24);
  console.screen.SetColor(14, 1);
  const std::string typed = std::string(30, 'w') + std::string(60, 'v');
  // Of the 90 characters, 11 fit on row 24 and 79 on the next, which leaves the cursor in column
  // 80, so one scroll is enough. Del shortens the reply by one, and the cell freed at its end must
  // turn blank.
  EXPECT_EQ(Edit(console, 24, 70, Chars(typed) + Keys{kHome, kDel, kEnter}), typed.substr(1));
  // The second row of the reply scrolls; Enter after Home ends the line from row 23.
  EXPECT_EQ(console.screen.scrollCount(), 1);
  EXPECT_EQ(console.Row(3)[0], 'C');
  EXPECT_EQ(console.Row(25)[0], 'Y');
  EXPECT_EQ(console.Row(4)[0], 'E');
  EXPECT_EQ(console.Run(23, 70, 90), typed.substr(1) + " ");
  // Background 1 in the high half and foreground 14 in the low half give 0x1E, on both rows of the
  // reply.
  EXPECT_EQ(console.frame().at(23, 70).attr, 0x1E);
  EXPECT_EQ(console.frame().at(24, 1).attr, 0x1E);
  EXPECT_EQ(console.screen.row(), 24);
}

TEST(ReplyEditorTest, AReplyOnRowTwentyFiveContinuesOnTheViewportsLastRow) {
  Fast console;
  console.screen.Locate(25, 75);
  // Six characters stand on row 25, which is outside the viewport and does not scroll; the rest
  // goes to row 24. The two Del and the Backspace leave "cdefghi", whose "i" is alone on row 24
  // until Enter scrolls it up to row 23.
  console.Queue(Chars("abcdefghij") + Keys{kHome, kDel, kDel, kEnd, kBackspace});
  // Redisplaying the reply must not scroll again: only the row the reply needed.
  console.Queue({kEnter});
  EXPECT_EQ(ReplyEditor(console.screen).Edit(), "cdefghi");
  EXPECT_EQ(CellsText(console.frame(), 25, 75, 80), "cdefgh");
  EXPECT_EQ(CellsText(console.frame(), 23, 1, 5), "i    ");
  EXPECT_EQ(console.screen.scrollCount(), 2);  // the second row, and the line end from row 24
}

TEST(ReplyEditorTest, KeysTakenTogetherLeaveWhatKeysTakenOneByOneLeave) {
  // These scripts mix typing, deleting and moving, since a batch of keys must not skip anything
  // that showing each single step would have changed on the screen.
  const Keys scripts[] = {
      Chars("the quick brown fox") + Keys{kCtrlLeft, kCtrlLeft, kIns} + Chars("very ") +
          Keys{kEnd, kBackspace, kBackspace, kEsc} + Chars("again") + Keys{kEnter},
      Chars(std::string(95, 'r')) + Keys{kEsc, kRight, kRight} + Chars("xy") + Keys{kEnter},
      Chars(std::string(80, 'b')) + Keys{kBackspace} + Chars("cc") + Keys{kHome, kEnter},
      // From column 30 the 51st character reaches column 80 in the middle of a batch.
      Chars(std::string(51, 'd')) + Keys{kBackspace, kEnter},
      // Typed and taken back before it was shown: what stood there before must still go.
      Chars("w") + Keys{kHome, kDel, kEnter},
      Chars(std::string(250, 'z')) + Keys{kTabKey} + Chars("qqqqqqq") +
          Keys{kHome, kCtrlEnd, kEnter},
  };
  // The places cover the middle of the screen, the viewport's last row, row 25 inside a viewport,
  // and a viewport of two rows, where the longest reply loses its start by scrolling.
  const struct {
    int top, bottom, row, col;
  } places[] = {{1, 24, 3, 40}, {4, 24, 24, 1}, {4, 24, 24, 30}, {1, 25, 25, 60}, {10, 11, 11, 2}};
  for (const auto& place : places) {
    for (const Keys& script : scripts) {
      SCOPED_TRACE("row " + std::to_string(place.row) + " column " + std::to_string(place.col));
      Fast fast;
      Slow slow;
      for (TextScreen* screen : {&fast.screen, &slow.screen}) {
        // With dots everywhere, a cell that one console blanks and the other forgets shows up in
        // the comparison.
        for (int i = 0; i < 80 * 25; ++i) screen->PutChar('.');
        screen->SetTextViewport(place.top, place.bottom);
      }
      const std::string fastReply = Edit(fast, place.row, place.col, script);
      const std::string slowReply = Edit(slow, place.row, place.col, script);
      EXPECT_EQ(fastReply, slowReply);
      EXPECT_EQ(test::ScreenText(fast.frame()), test::ScreenText(slow.frame()));
      EXPECT_EQ(fast.screen.row(), slow.screen.row());
      EXPECT_EQ(fast.display.bells, slow.display.bells);
      // Fewer waits prove that the fast console did take keys together; without this the two runs
      // could be equal for no reason.
      EXPECT_LT(fast.keyboard.waits, slow.keyboard.waits);
    }
  }
}

TEST(ReplyEditorTest, TheCursorShowsOnlyWhileAKeyIsAwaited) {
  Slow console;
  std::vector<Frame> seen;
  // The copy is taken from the display and not from the screen, so it holds what the user has in
  // view at that wait.
  console.keyboard.onWait = [&] { seen.push_back(console.display.last); };
  Edit(console, 6, 10, Chars("a") + Keys{kIns} + Chars("b") + Keys{kLeft, kEnter});
  // One frame for each of the five keys, taken before the key arrives: the first is the empty
  // reply at column 10. Ins changes the shape but not the column, "b" moves on with the block, and
  // Left brings the underline back.
  const struct {
    CursorShape shape;
    int col;
  } expected[] = {{CursorShape::kUnderline, 10},
                  {CursorShape::kUnderline, 11},
                  {CursorShape::kBlock, 11},
                  {CursorShape::kBlock, 12},
                  {CursorShape::kUnderline, 11}};
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].cursor, expected[i].shape) << i;
    EXPECT_EQ(seen[i].cursorRow, 6) << i;
    EXPECT_EQ(seen[i].cursorCol, expected[i].col) << i;
  }
  EXPECT_EQ(console.frame().cursor, CursorShape::kHidden);
}

TEST(ReplyEditorTest, TheCursorCrossesRowEnds) {
  Slow console;
  std::vector<Frame> seen;
  console.keyboard.onWait = [&] { seen.push_back(console.display.last); };
  // "ab" fills columns 79 and 80, so the third wait finds the cursor on the next row although the
  // reply has no text there.
  Edit(console, 6, 79, Chars("ab") + Keys{kLeft, kLeft, kEnter});
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ((std::pair{seen[2].cursorRow, seen[2].cursorCol}), (std::pair{7, 1}));  // past col 80
  EXPECT_EQ((std::pair{seen[3].cursorRow, seen[3].cursorCol}), (std::pair{6, 80}));
  EXPECT_EQ((std::pair{seen[4].cursorRow, seen[4].cursorCol}), (std::pair{6, 79}));
}

TEST(ReplyEditorTest, CtrlCShowsBreakAfterTheReplyAndDropsWaitingKeys) {
  for (const KeyEvent breakKey : {Ctl(3), kCtrlBreak}) {
    Fast console;
    console.screen.Locate(9, 5);
    // Home puts the cursor at the start, yet "*Break*" must come after the "c" and not over the
    // reply. The four keys of "def" and Enter are those counted as discarded.
    console.Queue(Chars("abc") + Keys{kHome, breakKey} + Chars("def\r"));
    EXPECT_THROW(ReplyEditor(console.screen).Edit(), BreakKey);
    EXPECT_EQ(CellsText(console.frame(), 9, 5, 15), "abc*Break* ");
    EXPECT_TRUE(console.keyboard.keys.empty());
    EXPECT_EQ(console.keyboard.discarded, 4);
    EXPECT_EQ(console.frame().cursor, CursorShape::kHidden);
  }
}

// Deriving from the console lets the test bodies use the screen, the keyboard and the queue
// directly, and each test gets a new one.
struct InputLineTest : ::testing::Test, Fast {};

TEST_F(InputLineTest, TextConversion) {
  struct Case {
    const char* reply;
    // Without quotes the reply is trimmed and a comma refuses it. A quote as the first character
    // after blanks keeps everything up to the closing quote, commas and blanks included, or up to
    // the end if there is none; only blanks may follow the closing quote. A quote further inside
    // is a plain character.
    const char* value;  // nullptr: refused
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"  Main Street  ", "Main Street"},
      {"Springfield, IL", nullptr},
      {"\"Springfield, IL\"", "Springfield, IL"},
      {"  \"  padded \"  ", "  padded "},
      {"\"open quote, to the end", "open quote, to the end"},
      {"\"closed\" extra", nullptr},
      {"trailing,", nullptr},
      {",", nullptr},
      {"say \"hi\"", "say \"hi\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    std::string target = "old";
    // Starting each case on row 1 puts the reply there, leaves row 2 empty and so fixes the
    // refusal text on row 3.
    screen.ClearScreen();
    // The second reply is there for refused cases only. An accepted one leaves it in the queue, so
    // the queue is emptied below before the next case.
    Queue(Chars(c.reply) + Keys{kEnter} + Chars("next") + Keys{kEnter});
    InputLine(screen, "Name ", false, target);
    EXPECT_EQ(target, c.value ? c.value : "next");
    keyboard.keys.clear();
    EXPECT_EQ(Row(3).substr(0, 15), c.value ? std::string(15, ' ') : "Redo from start");
  }
}

// The check sees the converted value: the quotes around "quoted, fine" are not in it.
TEST_F(InputLineTest, AValueTheCheckRefusesIsAskedAgain) {
  const TextCheck noQuote = [](std::string_view value) {
    return value.find('"') == std::string_view::npos;
  };
  // The reply "a\"" converts well and is refused by the check alone, while the one with a comma
  // outside quotes fails before its value matters.
  const char* refused[] = {"say \"hi\"", "a\"", "\"ok\"\"", "x, \"y\""};
  for (const char* reply : refused) {
    SCOPED_TRACE(reply);
    std::string target = "old";
    screen.ClearScreen();
    Queue(Chars(reply) + Keys{kEnter} + Chars("\"quoted, fine\"") + Keys{kEnter});
    InputLine(screen, "", false, target, noQuote);
    EXPECT_EQ(target, "quoted, fine");
    EXPECT_EQ(Row(3).substr(0, 15), "Redo from start");
  }
}

TEST_F(InputLineTest, NumberConversion) {
  struct Case {
    const char* reply;
    float value;
    const char* message;  // row 3 after the reply: "" accepted, else the first refusal text
  } cases[] = {
      {"", 0, ""},
      {"5000", 5000, ""},
      {"25.50", 25.5f, ""},
      {"1 000", 1000, ""},
      {"  -7  ", -7, ""},
      {"5,000", 42, "Redo from start"},
      {"$5000", 42, "Redo from start"},
      {"abc", 42, "Redo from start"},
      {"12abc", 42, "Redo from start"},
      {"1E40", 42, "Overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // The starting value -1 is none of the results, so a 0 after an empty reply must have been
    // stored.
    float target = -1;
    screen.ClearScreen();
    Queue(Chars(c.reply) + Keys{kEnter} + Chars("42") + Keys{kEnter});
    InputLine(screen, "Amount ", false, target);
    EXPECT_EQ(target, c.value);
    keyboard.keys.clear();
    EXPECT_EQ(Row(3).substr(0, 15), (c.message + std::string(15, ' ')).substr(0, 15));
    // An overflow takes one row more: its message comes first and the usual request moves down to
    // row 4.
    if (std::string_view(c.message) == "Overflow") {
      EXPECT_EQ(Row(4).substr(0, 15), "Redo from start");
    }
  }
}

TEST_F(InputLineTest, ARefusalLeavesAnEmptyRowAndPromptsAgain) {
  screen.Locate(10, 1);
  float target = 3;
  // The first try takes rows 10 to 12 and the second rows 13 to 16, as the overflow adds a row.
  // The accepted reply stands on row 17, which leaves the cursor on row 18.
  Queue(Chars("abc\r1E40\r") + Chars("7\r"));
  InputLine(screen, "Seed ", false, target);
  EXPECT_EQ(target, 7);
  EXPECT_EQ(test::ScreenText(frame()), std::string(9, '\n') +
                                           "Seed abc\n"
                                           "\n"
                                           "Redo from start\n"
                                           "Seed 1E40\n"
                                           "\n"
                                           "Overflow\n"
                                           "Redo from start\n"
                                           "Seed 7" +
                                           std::string(8, '\n'));
  EXPECT_EQ(screen.row(), 18);
  EXPECT_EQ(screen.col(), 1);
}

TEST_F(InputLineTest, RefusalsScrollTheViewportOfRowsFourToTwentyFour) {
  for (int row : {1, 2, 3, 6, 25}) {
    screen.SetPosition(row, 1);
    screen.PutChar(static_cast<std::uint8_t>('A' + row - 1));
  }
  screen.SetTextViewport(4, 24);
  screen.Locate(22, 1);
  std::string target = "kept";
  // The first reply on row 22 leaves row 23 empty and the message on row 24. Ending the message
  // line scrolls once, and Enter after the second reply scrolls again, so the first reply ends on
  // row 20 and the letter of row 6 on row 4.
  Queue(Chars("Boston, MA\r\"Boston, MA\"\r"));
  InputLine(screen, "City ", false, target);
  EXPECT_EQ(target, "Boston, MA");
  EXPECT_EQ(Row(3)[0], 'C');
  EXPECT_EQ(Row(25)[0], 'Y');
  EXPECT_EQ(Row(4)[0], 'F');  // two rows scrolled out
  EXPECT_EQ(Row(20).substr(0, 16), "City Boston, MA ");
  EXPECT_EQ(Row(21), std::string(80, ' '));
  EXPECT_EQ(Row(22).substr(0, 16), "Redo from start ");
  EXPECT_EQ(Row(23).substr(0, 18), "City \"Boston, MA\" ");
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(screen.scrollCount(), 2);
  EXPECT_EQ(screen.row(), 24);
}

TEST_F(InputLineTest, PromptWrapsWithoutTheFitRuleAndTheQuestionMarkFollowsIt) {
  screen.Locate(5, 75);
  std::string target;
  Queue(Chars("X\r"));
  // Only six cells are left on row 5, so the prompt is split at column 80 instead of moving to the
  // next row as a whole. The true argument adds "? " before the reply.
  InputLine(screen, "NEW FILE NAME", true, target);
  EXPECT_EQ(CellsText(frame(), 5, 75, 80), "NEW FI");
  EXPECT_EQ(CellsText(frame(), 6, 1, 10), "LE NAME? X");
  EXPECT_EQ(target, "X");
}

TEST_F(InputLineTest, APromptEndingInColumnEightyPutsTheReplyOnTheNextRow) {
  screen.Locate(5, 76);
  std::string target;
  Queue(Chars("yes\r"));
  InputLine(screen, "Name:", false, target);
  EXPECT_EQ(CellsText(frame(), 5, 75, 80), " Name:");
  EXPECT_EQ(CellsText(frame(), 6, 1, 4), "yes ");
  EXPECT_EQ(screen.row(), 7);

  // A blank prompt inside a box puts the reply one column on.
  screen.Locate(12, 60);
  Queue(Chars("Y\r"));
  InputLine(screen, " ", false, target);
  EXPECT_EQ(frame().at(12, 61).ch, 'Y');
}

TEST_F(InputLineTest, CtrlCLeavesTheTargetAlone) {
  std::string text = "before";
  // The target is written only once a reply has been accepted, so a break after typing leaves
  // "before" in it.
  Queue(Chars("after") + Keys{Ctl(3)});
  EXPECT_THROW(InputLine(screen, "Path ", false, text), BreakKey);
  EXPECT_EQ(text, "before");
  EXPECT_EQ(Row(1).substr(0, 18), "Path after*Break* ");
}

}  // namespace
}  // namespace twk
