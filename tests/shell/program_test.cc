#include "shell/program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "console/error.h"
#include "shell/shell_fixture.h"

namespace twk {
namespace {

using test::RowText;

void Unused(Session&) {
  ADD_FAILURE() << "not chosen";
}

// Writes to an output file, then fails outside any step: nothing may be committed.
void WritesThenFails(Session& session) {
  session.channels.OpenChannel("C:\\OUT.TXT", 2, OpenMode::kOutput);
  session.channels.PrintLine(2, "half");
  RaiseError(62);
}

// Writes to an output file, then waits for a key that never comes.
void WritesThenWaits(Session& session) {
  session.channels.OpenChannel("C:\\OUT.TXT", 2, OpenMode::kOutput);
  session.channels.PrintLine(2, "half");
  session.screen.AwaitKey();
}

const std::array<MenuEntry, 6> kEntries = {{
    {"1 - Display Credit Card List", WritesThenFails},
    {"2 - Display Specific Record's Data", WritesThenWaits},
    {"3 - Create/Add Credit Card Data", Unused},
    {"4 - Report Lost or Damaged Cards", Unused},
    {"5 - Delete Credit Card", Unused},
    {"6 - Encode/Decode Data File", Unused},
}};

TEST(RunProgram, EndsQuietlyOnMenuChoiceSeven) {
  test::ShellFixture f;
  f.keyboard.Type(" A:\r7");
  const ProgramEnd end = RunProgram(f.screen, f.channels, f.trap, kEntries);
  EXPECT_TRUE(end.lines.empty());
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(f.screen.frame().at(1, 1).attr, 0x0F);
}

TEST(RunProgram, CtrlCAtTheDataPathEndsWithBreak) {
  test::ShellFixture f;
  f.keyboard.Type(" A:");
  f.keyboard.CtrlC();
  f.keyboard.Type("q");  // typed ahead: dropped, then a key is awaited
  const ProgramEnd end = RunProgram(f.screen, f.channels, f.trap, kEntries);
  EXPECT_EQ(end.lines, (std::vector<std::string>{"*Break*"}));
  EXPECT_EQ(end.status, 130);
  EXPECT_EQ(RowText(f.screen.frame(), 12).substr(6, 43),
            "Enter Drive & Path for Data File: A:*Break*");
  EXPECT_EQ(RowText(f.screen.frame(), 13).substr(0, 31), "Hit any key to return to system");
}

TEST(RunProgram, AnErrorOutsideEveryStepEndsWithTheReport) {
  test::ShellFixture f;
  f.disk.AddFile("/OUT.TXT", "before\r\n");
  f.keyboard.Type(" C:\\\r1");
  const ProgramEnd end = RunProgram(f.screen, f.channels, f.trap, kEntries);
  ASSERT_EQ(end.lines.size(), 1u);
  EXPECT_EQ(end.lines[0].substr(0, 26), "Input past end of file in ");
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(f.disk.Content("/OUT.TXT"), "before\r\n");
}

// Input from a file or a pipe that has reached its end: the keys read before the end still
// come, and then every poll and wait meets the end, as the host keyboard does.
struct EndedInput : test::ScriptedKeyboard {
  std::optional<KeyEvent> Poll() override {
    if (keys.empty()) throw HostEnd(0);
    return ScriptedKeyboard::Poll();
  }
  bool Wait(std::optional<Clock::time_point> deadline) override {
    if (keys.empty()) throw HostEnd(0);
    return ScriptedKeyboard::Wait(deadline);
  }
  void CheckEnd() override {
    if (keys.empty()) throw HostEnd(0);
  }
};

TEST(RunProgram, InputThatHasEndedIsStillTypedToTheEnd) {
  test::FakeDisplay display;
  EndedInput keyboard;
  TextScreen screen(display, keyboard);
  test::MemoryDisk disk;
  test::MemoryPrinters printers;
  ChannelTable channels(screen, disk, printers, DriveMap{});
  ErrorTrap trap(screen, channels, /*interactive=*/false);
  keyboard.Type(" C:\\\r1");
  const ProgramEnd end = RunProgram(screen, channels, trap, kEntries);
  ASSERT_EQ(end.lines.size(), 1u);
  EXPECT_EQ(end.lines[0].substr(0, 26), "Input past end of file in ");
  EXPECT_EQ(end.status, 1);
}

TEST(RunProgram, AHostEndStopsAtOnceAndCommitsNothing) {
  test::ShellFixture f;
  f.keyboard.Type(" ");  // then the script is over: the keyboard hangs up
  const ProgramEnd end = RunProgram(f.screen, f.channels, f.trap, kEntries);
  EXPECT_TRUE(end.lines.empty());
  EXPECT_EQ(end.status, 129);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(f.disk.OpenFiles(), 0);

  test::ShellFixture g;
  g.disk.AddFile("/OUT.TXT", "before\r\n");
  g.keyboard.Type(" C:\\\r2");  // the hang-up comes while an output file is open
  EXPECT_TRUE(RunProgram(g.screen, g.channels, g.trap, kEntries).lines.empty());
  EXPECT_EQ(g.disk.Content("/OUT.TXT"), "before\r\n");
  EXPECT_EQ(g.disk.OpenFiles(), 0);
}

// A keyboard whose wait for a key, once the script is over, meets a signal asking the program
// to end.
struct SignalledKeyboard : test::ScriptedKeyboard {
  bool Wait(std::optional<Clock::time_point> deadline) override {
    if (keys.empty() && !deadline) throw HostEnd(SIGTERM);
    return ScriptedKeyboard::Wait(deadline);
  }
};

// The signal ends the program by itself, wherever it comes: at a prompt, or while the report
// waits for its key (the report's lines are still shown again).
TEST(RunProgram, ASignalEndsTheProgramByThatSignal) {
  const struct {
    const char* keys;
    std::size_t lines;
  } kCases[] = {{" A:", 0}, {" C:\\\r1", 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keys);
    test::FakeDisplay display;
    SignalledKeyboard keyboard;
    TextScreen screen(display, keyboard);
    test::MemoryDisk disk;
    test::MemoryPrinters printers;
    ChannelTable channels(screen, disk, printers, DriveMap{});
    ErrorTrap trap(screen, channels, /*interactive=*/true);
    keyboard.Type(c.keys);
    const ProgramEnd end = RunProgram(screen, channels, trap, kEntries);
    EXPECT_EQ(end.signal, SIGTERM);
    EXPECT_EQ(end.lines.size(), c.lines);
  }
}

}  // namespace
}  // namespace twk
