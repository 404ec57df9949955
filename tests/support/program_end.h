#pragma once
// Running code that must end the program (ProgramEnd), for tests of the trap and the shell.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/error_trap.h"

namespace twk::test {

// Runs `body`, which must end the program; returns the lines it ends with (a test failure and
// no lines when it returns instead).
template <class F>
std::vector<std::string> EndsWith(F&& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return end.lines;
  }
  ADD_FAILURE() << "the program did not end";
  return {};
}

}  // namespace twk::test
