// Any stream of keys into keyboard lines: the editor never crashes or hangs, never holds more
// than 255 characters, keeps the cursor and the print position on the screen, and leaves the
// same screen whether the keys arrive together or one by one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "console/error.h"
#include "console/line_input.h"
#include "console/reply_editor.h"
#include "records/stored_text.h"

namespace {

using twk::Clock;
using twk::KeyEvent;

class FuzzDisplay : public twk::Display {
 public:
  void Present(const twk::Frame& frame) override {
    if (frame.cursor != twk::CursorShape::kHidden &&
        (frame.cursorRow < 1 || frame.cursorRow > 25 || frame.cursorCol < 1 ||
         frame.cursorCol > 80)) {
      std::abort();
    }
    last = frame;
  }
  void Bell() override {}
  twk::Frame last;
};

// Plays the keys; with `stepped`, one key per blocking wait. An empty script ends the run.
class FuzzKeyboard : public twk::Keyboard {
 public:
  FuzzKeyboard(std::deque<KeyEvent> keys, bool stepped)
      : keys_(std::move(keys)), stepped_(stepped) {}
  std::optional<KeyEvent> Poll() override {
    if (keys_.empty() || (stepped_ && !released_)) return std::nullopt;
    released_ = false;
    KeyEvent key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool Wait(std::optional<Clock::time_point> deadline) override {
    if (keys_.empty()) {
      if (!deadline) throw twk::HostEnd(0);
      return false;
    }
    released_ = true;
    return true;
  }
  void Discard() override { keys_.clear(); }

 private:
  std::deque<KeyEvent> keys_;
  bool stepped_;
  bool released_ = false;
};

void CheckPosition(const twk::TextScreen& screen) {
  if (screen.row() < 1 || screen.row() > 25 || screen.col() < 1 || screen.col() > 81) std::abort();
}

// Runs keyboard lines until the keys run out; returns the screen text.
std::string Run(int top, int bottom, int row, int col, int kind, std::deque<KeyEvent> keys,
                bool stepped) {
  FuzzDisplay display;
  FuzzKeyboard keyboard(std::move(keys), stepped);
  twk::TextScreen screen(display, keyboard);
  screen.SetTextViewport(top, bottom);
  screen.SetPosition(row, col);
  try {
    for (;;) {
      if (kind == 0) {
        const std::string reply = twk::ReplyEditor(screen).Edit();
        if (reply.size() > twk::ReplyEditor::kMaxLength) std::abort();
      } else if (kind == 1) {
        std::string text;
        twk::InputLine(screen, "Name ", false, text, twk::DataFileKeepsText);
      } else {
        float number = 0;
        twk::InputLine(screen, "Seed", true, number);
      }
      CheckPosition(screen);
      if (screen.frame().cursor != twk::CursorShape::kHidden) std::abort();
    }
  } catch (const twk::HostEnd&) {
  } catch (const twk::BreakKey&) {
  }
  CheckPosition(screen);
  std::string cells;
  for (const twk::Cell& cell : screen.frame().cells) cells += static_cast<char>(cell.ch);
  return cells;
}

}  // namespace

// Bytes: viewport top and height, reply row and column, target kind, then keys: a byte 0 or
// 224 is followed by a scan code, every other byte is a character key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int top = 1 + data[0] % 25;
  const int bottom = top + data[1] % (26 - top);
  int row = top + data[2] % (bottom - top + 2);
  if (row > bottom) row = 25;
  const int col = 1 + data[3] % 80;
  const int kind = data[4] % 3;
  std::deque<KeyEvent> keys;
  for (size_t i = 5; i < size; ++i) {
    if ((data[i] == 0 || data[i] == 224) && i + 1 < size) {
      keys.push_back({0, data[++i]});
    } else {
      keys.push_back({data[i], 0});
    }
  }
  if (Run(top, bottom, row, col, kind, keys, false) != Run(top, bottom, row, col, kind, keys, true))
    std::abort();
  return 0;
}
