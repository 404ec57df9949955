#pragma once
// A keyboard that plays a script of keys, on a virtual clock. Waiting with no key left in the
// script ends the program as a hang-up would (HostEnd 0), so a test can never hang.

#include <deque>
#include <string_view>

#include "platform/keyboard.h"

namespace twk::test {

class ScriptedKeyboard : public Keyboard {
 public:
  // Queues one key per byte of `text` (a character key each).
  void Type(std::string_view text);
  // Queues one character key or one extended key (ch 0, scan code).
  void Key(unsigned char ch, unsigned char scan = 0);
  void Extended(unsigned char scan) { Key(0, scan); }
  // Queues Ctrl+C.
  void CtrlC() { Key(3); }

  std::optional<KeyEvent> Poll() override;
  bool Wait(std::optional<Clock::time_point> deadline) override;
  void Discard() override;
  Clock::time_point Now() override { return now; }

  std::deque<KeyEvent> keys;
  Clock::time_point now{};
  int waits = 0;      // blocking waits taken
  int discarded = 0;  // keys dropped by Discard
};

}  // namespace twk::test
