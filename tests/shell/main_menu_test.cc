/*
 * Runs the menu and the data-path prompt on scripted keys. MainMenu is given six entries, most of
 * them operations that record the screen they started from, change the colours and go back, so
 * each new menu has to be drawn afresh. Choice 7 belongs to the menu itself and ends the call by
 * throwing ProgramEnd. The data-path tests check which replies are accepted and in what form the
 * path is stored in the session.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "console/line_input.h"
#include "shell/shell_fixture.h"

namespace twk {
namespace {

using test::CellsText;
using test::RowText;
using test::ScreenText;

// The colours the data-path prompt leaves for the menu.
struct MenuFixture : test::ShellFixture<> {
  MenuFixture() { screen.SetColor(14, 0, 0); }
};

// What the operations saw when they were run; one recorder for the whole test.
struct Recorder {
  std::vector<int> runs;
  std::vector<std::string> screens;
  // Row 25, column 80 lies outside the menu box, so its colour is the one the screen was cleared
  // in.
  std::vector<std::uint8_t> cornerAttributes;
};
// The operations are given just the session, so they reach the recorder through this pointer. A
// test must set it before MainMenu runs them, and clear it before its own Recorder goes out of
// scope.
Recorder* recorder = nullptr;

template <int N>
void RecordingOperation(Session& session) {
  // The frame is recorded first, because the colour change and the clearing below wipe the menu
  // from it.
  recorder->runs.push_back(N);
  recorder->screens.push_back(ScreenText(session.screen.frame()));
  recorder->cornerAttributes.push_back(session.screen.frame().at(25, 80).attr);
  // Leave other colours behind, as the operations do.
  session.screen.SetColor(7, 1);
  session.screen.ClearScreen();
  ReturnToMenu(session);
}

const std::array<MenuEntry, 6> kEntries = {{
    {"1 - Display Credit Card List", RecordingOperation<1>},
    {"2 - Display Specific Record's Data", RecordingOperation<2>},
    {"3 - Create/Add Credit Card Data", RecordingOperation<3>},
    {"4 - Report Lost or Damaged Cards", RecordingOperation<4>},
    {"5 - Delete Credit Card", RecordingOperation<5>},
    {"6 - Encode/Decode Data File", RecordingOperation<6>},
}};

// One line per row: row 1 is empty, the box fills rows 2 to 22 from column 12 on, and 24 line
// breaks separate the 25 rows. The seventh choice is in this text but not in kEntries.
const char* const kMenuScreen =
    "\n"
    "           ╔══════════════════════════════════════════════════════╗\n"
    "           ║                                                      ║\n"
    "           ║                     *** MENU ***                     ║\n"
    "           ║                                                      ║\n"
    "           ║           1 - Display Credit Card List               ║\n"
    "           ║                                                      ║\n"
    "           ║           2 - Display Specific Record's Data         ║\n"
    "           ║                                                      ║\n"
    "           ║           3 - Create/Add Credit Card Data            ║\n"
    "           ║                                                      ║\n"
    "           ║           4 - Report Lost or Damaged Cards           ║\n"
    "           ║                                                      ║\n"
    "           ║           5 - Delete Credit Card                     ║\n"
    "           ║                                                      ║\n"
    "           ║           6 - Encode/Decode Data File                ║\n"
    "           ║                                                      ║\n"
    "           ║           7 - Exit Program                           ║\n"
    "           ║                                                      ║\n"
    "           ║                 Enter selection number:              ║\n"
    "           ║                                                      ║\n"
    "           ╚══════════════════════════════════════════════════════╝\n"
    "\n\n";

// The screen text with the box characters as UTF-8, for a readable literal.
std::string Readable(const std::string& text) {
  std::string out;
  // The box characters are above 127, where a plain char may be negative and match no case.
  for (unsigned char c : text) {
    switch (c) {
      case 201:
        out += "╔";
        break;
      case 187:
        out += "╗";
        break;
      case 200:
        out += "╚";
        break;
      case 188:
        out += "╝";
        break;
      case 205:
        out += "═";
        break;
      case 186:
        out += "║";
        break;
      default:
        out += static_cast<char>(c);
    }
  }
  return out;
}

TEST(MainMenu, RunsTheChosenOperationsAndEndsOnSeven) {
  MenuFixture f;
  Recorder record;
  recorder = &record;
  f.keyboard.Type("2");
  // At the second menu 0, 8 and 9 do nothing and 5 runs at once, without Enter. The remaining
  // keys, with Esc, Alt+N and F1 after them, meet the third menu, which passes over them until 3.
  f.keyboard.Type("0895aZ-. \r");
  f.keyboard.Key(27);
  f.keyboard.Extended(49);  // Alt+N: its scan code reads as the digit 1
  f.keyboard.Extended(59);  // F1
  f.keyboard.Type("3");
  f.keyboard.Type("7");
  bool ended = false;
  try {
    MainMenu(f.session, kEntries);
  } catch (const ProgramEnd& end) {
    ended = true;
    EXPECT_TRUE(end.lines.empty());
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(record.runs, (std::vector<int>{2, 5, 3}));
  ASSERT_EQ(record.screens.size(), 3u);
  for (const std::string& screen : record.screens) EXPECT_EQ(Readable(screen), kMenuScreen);
  // Every menu comes on a screen cleared in yellow on black, whatever the operation left.
  for (std::uint8_t attr : record.cornerAttributes) EXPECT_EQ(attr, 0x0E);
  EXPECT_TRUE(f.keyboard.keys.empty());
  // Choice 7 leaves a cleared bright white on black screen.
  const Frame& frame = f.screen.frame();
  EXPECT_EQ(ScreenText(frame), std::string(24, '\n'));
  EXPECT_EQ(frame.at(1, 1).attr, 0x0F);
  EXPECT_EQ(frame.border, 0);
  recorder = nullptr;
}

TEST(MainMenu, TheMenuBoxIsYellowOnRed) {
  MenuFixture f;
  f.keyboard.Type("1");
  const std::array<MenuEntry, 6> entries = {{
      {"1 - Display Credit Card List",
       [](Session& s) {
         const Frame& frame = s.screen.frame();
         for (int row = 2; row <= 22; ++row) {
           for (int col = 12; col <= 67; ++col) EXPECT_EQ(frame.at(row, col).attr, 0x4E);
           EXPECT_EQ(frame.at(row, 11).attr, 0x0E);
           EXPECT_EQ(frame.at(row, 68).attr, 0x0E);
         }
         // The box is red, but black is back in force by the time the operation starts.
         EXPECT_EQ(s.screen.foreground(), 14);
         EXPECT_EQ(s.screen.background(), 0);
         // Throwing ends MainMenu here; going back to the menu would wait for a key the script
         // does not hold.
         throw ProgramEnd{};
       }},
      kEntries[1],
      kEntries[2],
      kEntries[3],
      kEntries[4],
      kEntries[5],
  }};
  EXPECT_THROW(MainMenu(f.session, entries), ProgramEnd);
}

TEST(PromptDataPath, AnEmptyReplyAsksAgain) {
  MenuFixture f;
  f.keyboard.Type("\r   \r");
  f.keyboard.Type("A:\\CARDS\\\r");
  PromptDataPath(f.session);
  EXPECT_EQ(f.session.dataPath, "A:\\CARDS\\");
  EXPECT_TRUE(f.keyboard.keys.empty());
  const Frame& frame = f.screen.frame();
  EXPECT_EQ(CellsText(frame, 12, 5, 50), "\xBA Enter Drive & Path for Data File: A:\\CARDS\\ ");
  EXPECT_EQ(CellsText(frame, 11, 5, 6), "\xC9\xCD");
  EXPECT_EQ(CellsText(frame, 13, 74, 75), "\xCD\xBC");
  EXPECT_EQ(frame.at(12, 75).ch, 0xBA);
  EXPECT_EQ(frame.at(12, 40).attr, 0x4E);
  EXPECT_EQ(frame.at(14, 1).attr, 0x0E);
  // The two refused replies have left nothing below the box: the question stands in the same place
  // each time.
  EXPECT_EQ(RowText(frame, 14), std::string(80, ' '));
  EXPECT_EQ(f.screen.foreground(), 14);
  EXPECT_EQ(f.screen.background(), 0);
  EXPECT_EQ(f.screen.border(), 0);
}

TEST(PromptDataPath, ADirectoryTypedWithoutItsSeparatorIsThatDirectory) {
  MenuFixture f;
  // The directory is in lower case on the disk and is typed in upper case without the last
  // backslash. It is still recognised, and the path is stored as typed with the backslash added.
  f.disk.AddDirectory("/cards");
  f.keyboard.Type("C:\\CARDS\r");
  PromptDataPath(f.session);
  EXPECT_EQ(f.session.dataPath, "C:\\CARDS\\");
}

TEST(PromptDataPath, CtrlCBreaksOff) {
  MenuFixture f;
  f.keyboard.Type("A:");
  f.keyboard.CtrlC();
  EXPECT_THROW(PromptDataPath(f.session), BreakKey);
  // The "A:" typed before the break is not kept: the path is stored once a reply has been
  // accepted.
  EXPECT_EQ(f.session.dataPath, "");
}

}  // namespace
}  // namespace twk
