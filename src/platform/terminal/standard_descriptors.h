#pragma once
// The full-screen program's standard descriptors at start: closed ones are filled before any
// file is opened, and a console that cannot give keys or show the screen is refused with why.

#include "platform/host_room.h"

#include <optional>
#include <string>

namespace twk {

// Which of descriptors 0-2 were closed when the program started.
struct ClosedDescriptors {
  bool input = false;
  bool output = false;
  bool errors = false;
};

// Opens /dev/null on each of descriptors 0-2 that is closed, so that no file opened later
// takes its number (keys read from the register, frames written into it, the signal pipe read
// as the keyboard). Call it before anything opens a file. Returns which were closed.
ClosedDescriptors FillClosedDescriptors();

// Why the full-screen program cannot run with its keys on `inFd`, as one line for stderr, or
// nullopt: standard input or output was closed at start (`closed`), or the input is
// a terminal that is not the program's controlling one (its keys would go to whoever reads that
// terminal, and the program would wait for them). An input on a pipe is a piped console.
std::optional<std::string> UnusableConsole(int inFd, ClosedDescriptors closed);

}  // namespace twk
