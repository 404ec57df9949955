/*
 * Checks what becomes of a failing step once the device error handler is installed on a session.
 * Each test runs a lambda through the trap's Step and has an error raised inside it, directly or
 * by a scripted disk or printer. Codes with a prompt show it at the cursor, read a line and run
 * the whole step again; others end in a report. Replies must be queued before Step, because the
 * prompts are answered inside that call.
 */
#include "shell/device_error_handler.h"

#include <gtest/gtest.h>

#include <string>

#include "console/error.h"
#include "console/line_input.h"
#include "shell/shell_fixture.h"

namespace twk {
namespace {

using test::CellsText;
using test::EndsWith;

// A keyboard whose first wait fails, as a keyboard line meeting a numbered error would.
struct FailingKeyboard : test::ScriptedKeyboard {
  bool Wait(std::optional<Clock::time_point> deadline) override {
    // The flag is set before raising because RaiseError does not return here; otherwise each later
    // wait would fail as well.
    if (!failed) {
      failed = true;
      RaiseError(57);
    }
    return ScriptedKeyboard::Wait(deadline);
  }
  bool failed = false;
};

struct PromptCase {
  int code;
  const char* shown;  // what the handler prints before the reply
};

const PromptCase kAnswered[] = {
    {24, "DEVICE NOT READY. FIX AND PRESS ENTER."},
    {25, "DEVICE NOT READY. FIX AND PRESS ENTER."},
    {27, "DEVICE NOT READY. FIX AND PRESS ENTER."},
    {53, "FILE NOT FOUND. NEW FILE NAME? "},
    {57, "BAD DISK. REPLACE AND PRESS ENTER."},
    {72, "BAD DISK. REPLACE AND PRESS ENTER."},
    {61, "DISK FULL. REPLACE AND PRESS ENTER."},
    {67, "DISK FULL. REPLACE AND PRESS ENTER."},
    {64, "BAD FILE NAME. NEW FILE NAME? "},
    {70, "DISK WRITE PROTECTED. CHANGE AND PRESS ENTER."},
    {71, "DISK NOT READY. FIX AND PRESS ENTER."},
};

TEST(DeviceErrorHandler, PromptsAtTheCursorAndRetriesUntilTheStepSucceeds) {
  for (const PromptCase& c : kAnswered) {
    SCOPED_TRACE(c.code);
    test::ShellFixture f;
    InstallDeviceErrorHandler(f.session);
    f.screen.SetColor(7, 1);
    f.screen.Locate(15, 1);
    f.keyboard.Type("B:\r\r");  // a typed name is read and not used
    int runs = 0, done = 0;
    // The step fails on runs 1 and 2 and finishes on run 3, so each of the two queued lines
    // answers one prompt and done counts a single completion.
    f.trap.Step([&] {
      if (++runs <= 2) RaiseError(c.code);
      ++done;
    });
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(done, 1);
    const std::string shown = c.shown;
    const int width = static_cast<int>(shown.size());
    const Frame& frame = f.screen.frame();
    EXPECT_EQ(CellsText(frame, 15, 1, width + 2), shown + "B:");
    // The second reply was a bare Enter, so a blank follows the prompt. Each Enter moves the
    // cursor down one row, from 15 to 17.
    EXPECT_EQ(CellsText(frame, 16, 1, width + 1), shown + " ");
    EXPECT_EQ(frame.at(15, 1).attr, 0x17);  // the colours in force
    EXPECT_EQ(f.screen.row(), 17);
    EXPECT_EQ(f.trap.ErrorCode(), 0);
    EXPECT_TRUE(f.keyboard.keys.empty());
  }
}

TEST(DeviceErrorHandler, AFailingOpenIsTriedAgainUntilTheDiskIsReady) {
  test::ShellFixture f;
  InstallDeviceErrorHandler(f.session);
  f.disk.AddFile("/TWK.DAT", "x\r\n");
  f.disk.FailAt(test::DiskOp::kOpenForRead, DiskCondition::kNotReady, 1, 2);
  f.screen.Locate(24, 1);  // the viewport's last row: each Enter scrolls
  f.keyboard.Type("\r\r");
  int opens = 0;
  f.trap.Step([&] {
    ++opens;
    f.channels.OpenChannel("C:\\TWK.DAT", 1, OpenMode::kInput);
  });
  EXPECT_EQ(opens, 3);
  EXPECT_EQ(f.disk.Calls(test::DiskOp::kOpenForRead), 3);
  const Frame& frame = f.screen.frame();
  // Both prompts were printed on row 24. The first Enter scrolls the first prompt to 23; the
  // second moves it on to 22 and puts the second prompt on 23.
  EXPECT_EQ(CellsText(frame, 22, 1, 36), "DISK NOT READY. FIX AND PRESS ENTER.");
  EXPECT_EQ(CellsText(frame, 23, 1, 36), "DISK NOT READY. FIX AND PRESS ENTER.");
  EXPECT_EQ(f.screen.row(), 24);
  EXPECT_EQ(f.channels.ReadText(1), "x");
}

TEST(DeviceErrorHandler, ALineMeetingAnOffPrinterIsPrintedAgainFromItsStart) {
  test::ShellFixture f;
  InstallDeviceErrorHandler(f.session);
  f.channels.OpenChannel("LPT1:", 2, OpenMode::kOutput);
  f.printers.FailSend(1, PrinterCondition::kNotReady, /*after=*/3);
  f.keyboard.Type("\r");
  f.trap.Step([&] { f.channels.PrintLine(2, "Dear Sir"); });
  f.channels.CloseChannel(2);
  // The printer took "Dea" before failing, and the retry sends the line from its start, so those
  // three characters stand ahead of the full line.
  EXPECT_EQ(f.printers.Output(1), "DeaDear Sir\r\n");
  EXPECT_EQ(CellsText(f.screen.frame(), 1, 1, 38), "DEVICE NOT READY. FIX AND PRESS ENTER.");
}

// A stalled printer keeps what it took: the retried line gives it only the rest, and a line
// printed by a step merged into the failed one is not printed again either.
TEST(DeviceErrorHandler, AStalledPrinterGetsOnlyTheRestOfTheRetriedLine) {
  test::ShellFixture f;
  InstallDeviceErrorHandler(f.session);
  f.channels.OpenChannel("LPT1:", 2, OpenMode::kOutput);
  // Eight characters are "Dear", CR, LF and "Si", so the failure falls inside the inner step's
  // line. The outer step runs again from its start, yet the printer gets just "r", CR and LF.
  f.printers.FailSend(1, PrinterCondition::kNotReady, /*after=*/8, 1, /*keeps=*/true);
  f.keyboard.Type("\r");
  f.trap.Step([&] {
    f.channels.PrintLine(2, "Dear");
    f.trap.Step([&] { f.channels.PrintLine(2, "Sir"); });
  });
  f.channels.PrintLine(2, "Yours");
  f.channels.CloseChannel(2);
  EXPECT_EQ(f.printers.Output(1), "Dear\r\nSir\r\nYours\r\n");
  EXPECT_EQ(CellsText(f.screen.frame(), 1, 1, 38), "DEVICE NOT READY. FIX AND PRESS ENTER.");
}

TEST(DeviceErrorHandler, OtherCodesEndWithTheReport) {
  for (int code : {5, 6, 52, 54, 55, 62, 68, 75, 76, 99}) {
    SCOPED_TRACE(code);
    test::ShellFixture f;
    InstallDeviceErrorHandler(f.session);
    // The report waits for a key before the program ends, so one is queued.
    f.keyboard.Type("\r");
    bool after = false;
    std::vector<std::string> lines = EndsWith([&] {
      f.trap.Step([&] {
        RaiseError(code);
        after = true;
      });
    });
    EXPECT_FALSE(after);
    ASSERT_EQ(lines.size(), 1u);
    const std::string message(ErrorMessage(code));
    EXPECT_EQ(lines[0].substr(0, message.size() + 4), message + " in ");
    EXPECT_EQ(f.screen.frame().at(2, 1).ch, message[0]);  // no prompt before the report
  }
}

TEST(DeviceErrorHandler, AnErrorInItsOwnKeyboardLineEndsWithThatReport) {
  // Code 57 raised in a step would get its own prompt. Raised while the reply to 71 is read, it
  // gets none, and the report names the error of 57 and not that of 71.
  test::ShellFixture<FailingKeyboard> f;
  InstallDeviceErrorHandler(f.session);
  std::vector<std::string> lines = EndsWith([&] { f.trap.Step([] { RaiseError(71); }); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 20), "Device I/O error in ");
}

TEST(DeviceErrorHandler, CtrlCAtItsPromptBreaksOffTheProgram) {
  test::ShellFixture f;
  InstallDeviceErrorHandler(f.session);
  f.keyboard.CtrlC();
  EXPECT_THROW(f.trap.Step([] { RaiseError(24); }), BreakKey);
}

}  // namespace
}  // namespace twk
