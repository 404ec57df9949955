#pragma once
// The one console: 25x80 cells, current colours, print position, text viewport, the cursor,
// and the keyboard's type-ahead. Every character reaches the cells through PutChar, so printing,
// line-input echo and the screen channel share the wrap, line-end and scroll rules.
// Out-of-range arguments raise error 5 and change nothing.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "console/print_item.h"
#include "platform/display.h"
#include "platform/keyboard.h"

namespace twk {

// The sixteen colours of the text screen by their numbers; a foreground of 16 more blinks.
enum Colour : int {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kWhite,
  kGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kBrightWhite,
};

class TextScreen : public ItemSink {
 public:
  TextScreen(Display& display, Keyboard& keyboard);
  // The cells may show the cards of a sealed register: they are wiped.
  ~TextScreen();

  // Establishes the 80x25 colour text screen (already so: nothing changes).
  void SelectTextScreen();
  // Each argument optional, at least one given: foreground 0-31, background 0-15, border 0-15.
  // Error 5 for none given or any out of range (then nothing is taken).
  void SetColor(std::optional<int> fg, std::optional<int> bg = std::nullopt,
                std::optional<int> border = std::nullopt);
  // mode nullopt: the viewport and row 25; mode 2: the viewport only. Position (top, 1).
  // Error 5 for any other mode.
  void ClearScreen(std::optional<int> mode = std::nullopt);
  // 1 <= top <= bottom <= 25, else error 5. Position (top, 1).
  void SetTextViewport(int top, int bottom);
  // Row top..bottom or 25, column 1-80, else error 5; an omitted one keeps its value.
  void Locate(std::optional<int> row, std::optional<int> col = std::nullopt);
  // Prints one item at the print position by the item rules (fit rule, Tab, Spc); never fails.
  void PrintText(const PrintItem& item);
  // The item, then a line end; with no item, the line end alone.
  void PrintLine(const PrintItem& item);
  void PrintLine();
  // The single character-output step: control codes 7, 9-13, 28-31 act, all others are stored.
  void PutChar(std::uint8_t code);
  // The next key: "" when none waits, one character, or "\0" and the scan code. Never blocks.
  std::string InKey();

  // Blocks (drawing the frame first, using no CPU) until InKey has a key, and returns it.
  std::string AwaitKey();
  // Draws the frame and blocks until a key event waits (PollKey then has it).
  void AwaitInput();
  // Draws the frame and waits `ms` milliseconds; keys typed meanwhile stay queued.
  void Pause(int ms);
  // Draws the frame now.
  void Flush();
  // Draws the frame when about 16 ms of output have passed since the last frame or wait (long
  // output).
  void MaybeFlush();
  // Drops every key typed ahead.
  void DiscardKeys();
  // Takes the next key event without the InKey conversion (nullopt when none waits);
  // Ctrl+Break comes as kCtrlBreak.
  std::optional<KeyEvent> PollKey();
  // Sounds the bell once.
  void Bell();
  // The cursor as InputLine shows it while it waits for a key; hidden otherwise.
  void SetCursor(CursorShape shape, int row, int col);

  // State, for line input, channels and tests.
  int row() const { return row_; }
  int col() const { return col_; }
  int top() const { return top_; }
  int bottom() const { return bottom_; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  int border() const { return frame_.border; }
  std::uint8_t attribute() const;
  const Frame& frame() const { return frame_; }
  // How many times the viewport has scrolled; line input follows its reply rows with it.
  long scrollCount() const { return scrolls_; }
  // Grows with every change of the cells, colours, border, viewport, print position or cursor:
  // while it stands still the screen holds what it held.
  std::uint64_t changes() const { return changes_; }
  // Moves the print position without the checks of Locate: row 1-25, column 1-81. For line
  // input, which puts back positions that the screen itself produced.
  void SetPosition(int row, int col);
  // Puts back the cells of `saved`, taken earlier from frame(), so a box drawn over the screen
  // for a moment leaves nothing behind. Colours, position and cursor stay as they are.
  void RestoreCells(const Frame& saved) { frame_.cells = saved.cells; }
  // The line end of PutChar codes 10 and 13.
  void LineEnd() override;

  // ItemSink: the screen as a print target.
  int Column() const override { return col_ - 1; }
  int Width() const override { return kScreenCols; }
  bool HasFitRule() const override { return true; }
  void PutByte(std::uint8_t byte) override { PutChar(byte); }

 private:
  void Scroll();
  // Whether keys taken before the end of input are still to be used, so `end` waits for them.
  bool KeysOutliveEnd(const HostEnd& end) const;
  void FillRows(int from, int to);

  Display& display_;
  Keyboard& keyboard_;
  Frame frame_;
  int fg_ = 7, bg_ = 0;
  int row_ = 1, col_ = 1;
  int top_ = 1, bottom_ = 24;
  // When the last frame was drawn or the last wait ended: output that follows a key or a pause
  // gets its first frame ~16 ms on, so a screen drawn at once shows whole, in one frame.
  Clock::time_point outputSince_{};
  long scrolls_ = 0;
  std::uint64_t changes_ = 0;
  // Keys taken from the keyboard during a pause, served before the keyboard's own.
  std::deque<KeyEvent> pending_;
};

// A drawing repeated for every step of a long run, such as the notice shown for each byte that
// is encoded. Run again on the screen it left, it changes nothing a frame could show, so it runs
// only when something else has changed the screen since its last run; otherwise the frame
// clock is read every kStepsPerClockRead steps, as the drawing's own printing would read it.
class RepeatedDrawing {
 public:
  static constexpr unsigned kStepsPerClockRead = 256;

  // Runs `draw` on `screen` unless the screen is as its last run left it, for each of `steps`
  // steps in a row between which nothing else touches the screen: the first may draw, the
  // others find the screen as it left it. `draw` must leave the same screen each time it runs
  // on what it drew itself.
  template <class Draw>
  void Show(TextScreen& screen, Draw&& draw, std::uint64_t steps = 1) {
    if (steps == 0) return;
    if (screen.changes() != drawn_) {
      draw();
      drawn_ = screen.changes();
      --steps;
    }
    const std::uint64_t before = skipped_;
    skipped_ += steps;
    if (skipped_ / kStepsPerClockRead != before / kStepsPerClockRead) screen.MaybeFlush();
  }

 private:
  // changes() after the last run.
  std::optional<std::uint64_t> drawn_;
  std::uint64_t skipped_ = 0;
};

}  // namespace twk
