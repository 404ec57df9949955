/*
 * Plays queued keys in order and moves a virtual clock instead of sleeping, so timed waits end at
 * once.
 */
#include "support/scripted_keyboard.h"

namespace twk::test {

void ScriptedKeyboard::Type(std::string_view text) {
  // Through unsigned char, bytes from 128 up do not turn negative.
  for (char c : text) keys.push_back({static_cast<unsigned char>(c), 0});
}

void ScriptedKeyboard::Key(unsigned char ch, unsigned char scan) {
  keys.push_back({ch, scan});
}

std::optional<KeyEvent> ScriptedKeyboard::Poll() {
  if (keys.empty()) return std::nullopt;
  KeyEvent key = keys.front();
  keys.pop_front();
  return key;
}

bool ScriptedKeyboard::Wait(std::optional<Clock::time_point> deadline) {
  ++waits;
  if (!keys.empty()) return true;
  if (!deadline) throw HostEnd(0);  // the script is over: end as a hang-up would
  // The clock never runs backwards: a deadline already past leaves it alone.
  if (*deadline > now) now = *deadline;
  return false;
}

void ScriptedKeyboard::Discard() {
  discarded += static_cast<int>(keys.size());
  keys.clear();
}

}  // namespace twk::test
