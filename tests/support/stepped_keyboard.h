#pragma once
// A scripted keyboard that lets one key through per blocking wait, as a user typing slowly
// does: nothing is ever waiting behind the key being taken.

#include <functional>

#include "support/scripted_keyboard.h"

namespace twk::test {

class SteppedKeyboard : public ScriptedKeyboard {
 public:
  std::optional<KeyEvent> Poll() override {
    if (!released_) return std::nullopt;
    released_ = false;
    return ScriptedKeyboard::Poll();
  }
  bool Wait(std::optional<Clock::time_point> deadline) override {
    if (onWait) onWait();
    const bool ready = ScriptedKeyboard::Wait(deadline);
    released_ = ready;
    return ready;
  }

  // Called at every blocking wait, before the key is let through.
  std::function<void()> onWait;

 private:
  bool released_ = false;
};

}  // namespace twk::test
