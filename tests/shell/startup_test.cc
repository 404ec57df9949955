#include "shell/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "console/error.h"
#include "shell/shell_fixture.h"

namespace twk {
namespace {

using test::CellsText;
using test::RowText;

// Keeps the frame the screen showed when the program first waited for a key, and only then
// lets the keys of `later` arrive.
struct WatchingKeyboard : test::ScriptedKeyboard {
  bool Wait(std::optional<Clock::time_point> deadline) override {
    if (!deadline && !seen) {
      firstWait = display->last;
      seen = true;
      keys.insert(keys.end(), later.begin(), later.end());
    }
    return ScriptedKeyboard::Wait(deadline);
  }
  std::deque<KeyEvent> later;
  test::FakeDisplay* display = nullptr;
  Frame firstWait{};
  bool seen = false;
};

struct StartFixture : test::ShellFixture<WatchingKeyboard> {};

TEST(RevealLine, UnfoldsFromTheCentreAndNeverShowsAnOddMiddle) {
  struct Case {
    const char* text;
    int from;           // first column of what stands at the end
    const char* shown;  // what stands there
  };
  const Case cases[] = {
      {"ABCD", 38, "ABCD"},
      {"ABCDE", 38, "ABDE"},  // the middle C is never printed
      {" TALLYWICK  ", 34, " TALLYWICK  "},
      {"X", 40, " "},
      {"", 40, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::FakeDisplay display;
    test::ScriptedKeyboard keyboard;
    TextScreen screen(display, keyboard);
    RevealLine(screen, c.text, 7);
    const std::string shown = c.shown;
    const int to = c.from + static_cast<int>(shown.size()) - 1;
    EXPECT_EQ(CellsText(screen.frame(), 7, c.from, to), shown);
    EXPECT_EQ(CellsText(screen.frame(), 7, 1, c.from - 1), std::string(c.from - 1, ' '));
    EXPECT_EQ(CellsText(screen.frame(), 7, to + 1, 80), std::string(80 - to, ' '));
  }
}

TEST(RevealLine, PausesAfterEveryStep) {
  test::FakeDisplay display;
  test::ScriptedKeyboard keyboard;
  TextScreen screen(display, keyboard);
  RevealLine(screen, "ABCDEF", 3);
  // Three steps, each drawn before its pause; the virtual clock moved on.
  EXPECT_GE(display.presents, 3);
  EXPECT_GT(keyboard.now, Clock::time_point{});
}

TEST(StartUp, ShowsTheTitleUntilSpaceThenClearsToBlack) {
  StartFixture f;
  f.keyboard.display = &f.display;
  f.keyboard.later = {{13, 28}, {27, 1}, {0, 59}, {'x', 45}, {' ', 57}, {' ', 57}, {'l', 38}};
  f.session.cards[3].cardName = "old";
  StartUp(f.session);
  // Space was the fifth key; the rest stays queued.
  EXPECT_EQ(f.screen.InKey(), " ");
  EXPECT_EQ(f.screen.InKey(), "l");
  EXPECT_EQ(f.screen.InKey(), "");

  ASSERT_TRUE(f.keyboard.seen);
  const Frame& title = f.keyboard.firstWait;
  EXPECT_EQ(title.border, 4);
  EXPECT_EQ(title.at(1, 1).attr, 0x4E);
  EXPECT_EQ(title.at(25, 80).attr, 0x4E);
  EXPECT_EQ(CellsText(title, 5, 12, 67), "\xC9" + std::string(54, '\xCD') + "\xBB");
  for (int row = 6; row <= 18; ++row) {
    EXPECT_EQ(title.at(row, 12).ch, 0xBA);
    EXPECT_EQ(title.at(row, 67).ch, 0xBA);
  }
  EXPECT_EQ(CellsText(title, 19, 12, 67), "\xC8" + std::string(54, '\xCD') + "\xBC");
  EXPECT_EQ(CellsText(title, 11, 34, 45), " TALLYWICK  ");
  EXPECT_EQ(CellsText(title, 13, 32, 47), "   Version 3.2  ");
  EXPECT_EQ(CellsText(title, 22, 24, 55), "   Press SpaceBar to continue   ");
  EXPECT_EQ(title.at(11, 35).attr, 0x4E);
  // The two attribution lines stand inside the box, whose frame they leave whole.
  for (int row : {16, 18}) {
    EXPECT_NE(CellsText(title, row, 13, 66).find_first_not_of(' '), std::string::npos) << row;
  }

  const Frame& after = f.screen.frame();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(after, row), std::string(80, ' '));
  EXPECT_EQ(after.at(12, 40).attr, 0x0E);
  EXPECT_EQ(after.border, 0);
  EXPECT_EQ(f.session.cards[3].cardName, "");
  EXPECT_EQ(f.session.moneyFormatLong, "$#####.##");
  EXPECT_EQ(f.session.moneyFormatShort, "$###.##");
}

TEST(StartUp, InstallsTheDeviceErrorHandler) {
  StartFixture f;
  f.keyboard.display = &f.display;
  f.keyboard.Type(" \r");
  StartUp(f.session);
  f.screen.Locate(5, 1);
  int runs = 0;
  f.trap.Step([&] {
    if (++runs == 1) RaiseError(24);
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(CellsText(f.screen.frame(), 5, 1, 38), "DEVICE NOT READY. FIX AND PRESS ENTER.");
}

}  // namespace
}  // namespace twk
