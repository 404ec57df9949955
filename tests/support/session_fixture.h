#pragma once
// A whole Session on in-memory doubles, for shell and operation tests. Drive A: is the disk
// directory /A; dataPath is "A:", so the data file is /A/TWK.DAT. The installed handler records
// each error code, runs `onError` (which may put the condition right) and retries the step.

#include <functional>
#include <string>
#include <vector>

#include "console/channels.h"
#include "console/error_trap.h"
#include "console/text_screen.h"
#include "shell/session.h"
#include "support/fake_display.h"
#include "support/memory_disk.h"
#include "support/memory_printers.h"
#include "support/scripted_keyboard.h"

namespace twk::test {

inline constexpr const char* kDataFilePath = "/A/TWK.DAT";

struct SessionFixture {
  SessionFixture();

  // Runs `operation` until it returns (true) or until it waits with no key left in the
  // script (false); the screen then shows what the user would see at that wait.
  bool Run(Operation operation) {
    try {
      operation(session);
      return true;
    } catch (const HostEnd&) {
      return false;
    }
  }

  // Row `row` of the screen as it stands, and columns from..to of it.
  std::string Row(int row) const { return RowText(screen.frame(), row); }
  std::string Cells(int row, int from, int to) const {
    return CellsText(screen.frame(), row, from, to);
  }
  // The attribute byte of one cell.
  int Attr(int row, int col) const { return screen.frame().at(row, col).attr; }

  FakeDisplay display;
  ScriptedKeyboard keyboard;
  TextScreen screen{display, keyboard};
  MemoryDisk disk;
  MemoryPrinters printers;
  ChannelTable channels;
  ErrorTrap trap{screen, channels, false};
  Session session{screen, channels, trap, {}, "A:", "", "LPT1:", "$#####.##", "$###.##"};
  std::vector<int> errors;
  std::function<void()> onError;
};

}  // namespace twk::test
