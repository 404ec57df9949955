/*
 * Follows failing steps through an ErrorTrap and checks what the user sees and what is left on the
 * disk. TrapFixture wires the trap to a screen, a channel table, a memory disk and a scripted
 * keyboard. An error raised in a step goes to the handler if one is set; a retry runs the step
 * again, otherwise the program ends. EndsWith wraps the calls that end the program and hands back
 * the closing lines, so a test can go on to look at the screen and files.
 */
#include "console/error_trap.h"

#include <gtest/gtest.h>

#include <regex>
#include <source_location>
#include <string>

#include "console/channels.h"
#include "console/error.h"
#include "console/text_screen.h"
#include "support/fake_display.h"
#include "support/memory_disk.h"
#include "support/memory_printers.h"
#include "support/program_end.h"
#include "support/scripted_keyboard.h"

namespace twk {
namespace {

using test::EndsWith;
using test::RowText;

// The user presses one key once the type-ahead has been dropped.
struct LateKeyboard : test::ScriptedKeyboard {
  void Discard() override {
    ScriptedKeyboard::Discard();
    // Only the first Discard adds a key. The wait after it then has exactly one key to take, so an
    // empty queue afterwards shows that this key was used up.
    if (!pressed) keys.push_back({'k', 37});
    pressed = true;
  }
  bool pressed = false;
};

// Members are built in the order they are declared, so the display and keyboard must stay above
// the screen, the screen, disk and printers above the channels, and the trap last.
struct TrapFixture {
  explicit TrapFixture(bool interactive = true) : trap(screen, channels, interactive) {}

  // The frame as the program last built it.
  std::string Row(int row) const { return RowText(screen.frame(), row); }

  test::FakeDisplay display;
  LateKeyboard keyboard;
  TextScreen screen{display, keyboard};
  test::MemoryDisk disk;
  test::MemoryPrinters printers;
  ChannelTable channels{screen, disk, printers, DriveMap{}};
  ErrorTrap trap;
};

std::source_location HereInAnotherFunction() {
  return std::source_location::current();
}

TEST(ErrorTrap, RetriesTheFailedStepUntilItSucceeds) {
  TrapFixture f;
  int runs = 0, handled = 0;
  std::vector<int> codesSeen;
  // Each failure adds 71 while the error is pending and 0 once the retry is asked for. The retry
  // only marks the step and returns to the handler: had it run the step from inside the handler,
  // the order would be 71, 71, 0, 0.
  f.trap.SetErrorHandler([&] {
    ++handled;
    codesSeen.push_back(f.trap.ErrorCode());
    f.trap.RetryFailedStep();
    codesSeen.push_back(f.trap.ErrorCode());
  });
  int after = 0;
  f.trap.Step([&] {
    if (++runs <= 2) RaiseError(71);
    ++after;
  });
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(codesSeen, (std::vector<int>{71, 0, 71, 0}));
  EXPECT_EQ(f.trap.ErrorCode(), 0);
}

TEST(ErrorTrap, AStepInsideAStepIsRetriedAsTheOuterOne) {
  TrapFixture f;
  f.trap.SetErrorHandler([&] { f.trap.RetryFailedStep(); });
  int outerStart = 0, innerRuns = 0, outerEnd = 0;
  // The retry goes back to the start of the outer step, so whatever stands before the inner step
  // is done twice and must bear being repeated.
  f.trap.Step([&] {
    ++outerStart;
    f.trap.Step([&] {
      if (++innerRuns == 1) RaiseError(61);
    });
    ++outerEnd;
  });
  EXPECT_EQ(outerStart, 2);
  EXPECT_EQ(innerRuns, 2);
  EXPECT_EQ(outerEnd, 1);
}

TEST(ErrorTrap, ReportLineNamesTheStepByLineAndAStableAddress) {
  const std::source_location here = std::source_location::current();
  const std::string line = ReportLine(62, here);
  // The last nine characters are the address, four digits, a colon and four digits; they are cut
  // off here and checked by their form only.
  EXPECT_EQ(line.substr(0, line.size() - 9), "Input past end of file in line " +
                                                 std::to_string(here.line()) +
                                                 " of module TWK32    at address ");
  EXPECT_TRUE(std::regex_match(line.substr(line.size() - 9), std::regex("[0-9A-F]{4}:[0-9A-F]{4}")))
      << line;
  // The same place always gives the same address; another function another one.
  EXPECT_EQ(ReportLine(62, here), line);
  const std::string other = ReportLine(62, HereInAnotherFunction());
  EXPECT_NE(other.substr(other.size() - 4), line.substr(line.size() - 4));
  EXPECT_EQ(other.substr(other.size() - 9, 4), line.substr(line.size() - 9, 4));  // same file
  EXPECT_EQ(ReportLine(99, here).substr(0, 21), "Unprintable error in ");
}

TEST(ErrorTrap, WithoutAHandlerTheErrorEndsTheProgramWithTheReport) {
  TrapFixture f;
  f.disk.AddFile("/OLD.TXT", "old\r\n");
  // The old file is opened for output and printed to, so a commit at the end would show up as
  // "new" in place of "old".
  f.channels.OpenChannel("C:\\OLD.TXT", 3, OpenMode::kOutput);
  f.channels.PrintLine(3, "new");
  f.screen.Locate(5, 10);
  f.screen.PrintText("ok");
  f.keyboard.Type("xyz");  // typed ahead: dropped before the key wait
  const std::source_location where = std::source_location::current();
  bool after = false;
  std::vector<std::string> lines = EndsWith([&] {
    f.trap.Step(
        [&] {
          RaiseError(62);
          after = true;
        },
        where);
  });
  EXPECT_FALSE(after);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], ReportLine(62, where));
  EXPECT_EQ(f.Row(5).substr(9, 2), "ok");
  // The cursor was left on row 5 after "ok", so the report starts on row 6, row 7 stays empty and
  // the prompt stands on row 8.
  EXPECT_EQ(f.Row(6).substr(0, lines[0].size()), lines[0]);
  EXPECT_EQ(f.Row(7), std::string(80, ' '));
  EXPECT_EQ(f.Row(8).substr(0, 32), "Hit any key to return to system ");
  EXPECT_EQ(f.screen.row(), 9);
  // The keys typed ahead were dropped, and the key pressed after them was taken.
  EXPECT_TRUE(f.keyboard.pressed);
  EXPECT_EQ(f.screen.InKey(), "");
  // An abnormal end commits nothing: the old file stays.
  EXPECT_EQ(f.disk.Content("/OLD.TXT"), "old\r\n");
  EXPECT_EQ(f.disk.OpenFiles(), 0);
}

TEST(ErrorTrap, RedirectedConsoleGetsTheReportWithoutTheKeyWait) {
  TrapFixture f(/*interactive=*/false);
  f.keyboard.Type("k");
  std::vector<std::string> lines = EndsWith([&] { f.trap.Step([] { RaiseError(76); }); });
  ASSERT_EQ(lines.size(), 1u);
  // Nothing was printed before, so the report goes to row 2, below the row where the cursor
  // starts.
  EXPECT_EQ(f.Row(2).substr(0, lines[0].size()), lines[0]);
  EXPECT_EQ(lines[0].substr(0, 18), "Path not found in ");
  EXPECT_EQ(f.Row(3), std::string(80, ' '));
  EXPECT_EQ(f.Row(4), std::string(80, ' '));
  EXPECT_EQ(f.screen.row(), 3);
  EXPECT_EQ(f.keyboard.waits, 0);
  EXPECT_EQ(f.keyboard.keys.size(), 1u);
}

TEST(ErrorTrap, AnErrorWhileTheHandlerRunsIsReportedItself) {
  TrapFixture f;
  int handled = 0;
  // An error inside the handler is not handed to the handler again, which could go on without end.
  // The report names 57, not the 24 that called the handler.
  f.trap.SetErrorHandler([&] {
    ++handled;
    RaiseError(57);
  });
  std::vector<std::string> lines = EndsWith([&] { f.trap.Step([] { RaiseError(24); }); });
  EXPECT_EQ(handled, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 20), "Device I/O error in ");
}

TEST(ErrorTrap, AHandlerRemovingItselfReportsTheHandledErrorAtTheStep) {
  TrapFixture f;
  f.trap.SetErrorHandler([&] { f.trap.SetErrorHandler(nullptr); });
  const std::source_location where = std::source_location::current();
  // The report carries the handled code 52 and the location given to Step, not the place where the
  // handler was removed.
  std::vector<std::string> lines = EndsWith([&] { f.trap.Step([] { RaiseError(52); }, where); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], ReportLine(52, where));
  // The handler is gone for good.
  EXPECT_TRUE(EndsWith([&] { f.trap.Step([] { RaiseError(24); }); }).size() == 1);
}

TEST(ErrorTrap, AHandlerThatDoesNotRetryLeavesTheStepFailed) {
  TrapFixture f;
  // Returning without a retry does not count as dealing with the error: the step is not resumed
  // after the raise, and code 70 is reported.
  f.trap.SetErrorHandler([] {});
  bool after = false;
  std::vector<std::string> lines = EndsWith([&] {
    f.trap.Step([&] {
      RaiseError(70);
      after = true;
    });
  });
  EXPECT_FALSE(after);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 21), "Permission denied in ");
}

TEST(ErrorTrap, BreakEndsWithTheClosingSteps) {
  TrapFixture f;
  f.screen.Locate(10, 1);
  // The "*Break*" text is on the screen before Break is called. The prompt follows on the very
  // next row, without the empty row that an error report leaves.
  f.screen.PrintText("Name: abc*Break*");
  std::vector<std::string> lines = EndsWith([&] { f.trap.Break(); });
  EXPECT_EQ(lines, (std::vector<std::string>{"*Break*"}));
  EXPECT_EQ(f.Row(11).substr(0, 31), "Hit any key to return to system");
  EXPECT_EQ(f.screen.row(), 12);
}

TEST(ErrorTrap, EndProgramCommitsOpenChannels) {
  TrapFixture f;
  f.channels.OpenChannel("C:\\NEW.TXT", 1, OpenMode::kOutput);
  f.channels.PrintLine(1, "kept");
  std::vector<std::string> lines = EndsWith([&] { f.trap.EndProgram(); });
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(f.disk.Content("/NEW.TXT"), "kept\r\n");
  EXPECT_EQ(f.trap.ErrorCode(), 0);
}

}  // namespace
}  // namespace twk
