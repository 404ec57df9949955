#pragma once
// The console, channels and trap of one run on the in-memory doubles, with the session the shell
// works on. Drive C: is the memory disk's root. The keyboard type is a parameter so a test can
// watch or break its waits.

#include <string>
#include <vector>

#include "console/channels.h"
#include "console/error_trap.h"
#include "console/text_screen.h"
#include "shell/session.h"
#include "support/fake_display.h"
#include "support/memory_disk.h"
#include "support/memory_printers.h"
#include "support/program_end.h"
#include "support/scripted_keyboard.h"

namespace twk::test {

template <class K = ScriptedKeyboard>
struct ShellFixture {
  ShellFixture() : channels(screen, disk, printers, DriveMap()) {}

  FakeDisplay display;
  K keyboard;
  TextScreen screen{display, keyboard};
  MemoryDisk disk;
  MemoryPrinters printers;
  ChannelTable channels;
  ErrorTrap trap{screen, channels};
  Session session{screen, channels, trap};
};

}  // namespace twk::test
