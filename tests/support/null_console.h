#pragma once
// A display that shows nothing and a keyboard that never has a key, for fuzz targets and
// benchmarks that need a TextScreen but never look at it. Header-only: those programs do not
// link the test support library.

#include <optional>

#include "platform/display.h"
#include "platform/keyboard.h"

namespace twk::test {

struct NullDisplay : Display {
  void Present(const Frame&) override {}
  void Bell() override {}
};

struct NullKeyboard : Keyboard {
  std::optional<KeyEvent> Poll() override { return std::nullopt; }
  bool Wait(std::optional<Clock::time_point>) override { return false; }
  void Discard() override {}
};

}  // namespace twk::test
