/*
 * Keeps the text screen as a frame of cells in memory and hands the whole frame to the display in
 * Flush. Printing ends in PutChar and LineEnd, which write cells, move row_ and col_ and scroll
 * the viewport. After printing, MaybeFlush presents the frame only when the frame interval has
 * passed, while the waiting calls present it first, so the user sees all output before being asked
 * for a key. Keys that arrive during Pause go to pending_ and are read before the keyboard's.
 */
#include "console/text_screen.h"

#include <algorithm>
#include <array>

#include "console/error.h"
#include "platform/secure_buffer.h"

namespace twk {

namespace {

constexpr std::uint8_t kBlank = 32;
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

bool InRange(std::optional<int> value, int low, int high) {
  return !value || (*value >= low && *value <= high);
}

}  // namespace

TextScreen::~TextScreen() {
  WipeBytes(frame_.cells.data(), sizeof frame_.cells);
}

TextScreen::TextScreen(Display& display, Keyboard& keyboard)
    : display_(display), keyboard_(keyboard) {}

void TextScreen::SelectTextScreen() {
  // The host display is always the 80x25 colour text screen, so there is nothing to switch.
}

void TextScreen::SetColor(std::optional<int> fg, std::optional<int> bg, std::optional<int> border) {
  // All checks come before the first assignment, so a refused call changes nothing.
  if (!fg && !bg && !border) RaiseError(ErrorCode::kIllegalFunctionCall);
  if (!InRange(fg, 0, 31) || !InRange(bg, 0, 15) || !InRange(border, 0, 15))
    RaiseError(ErrorCode::kIllegalFunctionCall);
  ++changes_;
  if (fg) fg_ = *fg;
  if (bg) bg_ = *bg;
  if (border) frame_.border = *border;
}

std::uint8_t TextScreen::attribute() const {
  // Colours 16 to 31 are 0 to 15 with the top bit set, and backgrounds 8 to 15 repeat 0 to 7: fg
  // 30 on bg 1 gives 128 + 16 + 14 = 158.
  return static_cast<std::uint8_t>((fg_ >= 16 ? 128 : 0) + 16 * (bg_ % 8) + fg_ % 16);
}

void TextScreen::FillRows(int from, int to) {
  // One blank row copied over each: clearing runs once per byte while a file is encoded.
  std::array<Cell, kScreenCols> blank;
  blank.fill(Cell{kBlank, attribute()});
  for (int row = from; row <= to; ++row) std::copy(blank.begin(), blank.end(), &frame_.at(row, 1));
}

void TextScreen::ClearScreen(std::optional<int> mode) {
  if (mode && *mode != 2) RaiseError(ErrorCode::kIllegalFunctionCall);
  ++changes_;
  FillRows(top_, bottom_);
  // Without a mode the last screen row is cleared too, even when it lies outside the viewport.
  if (!mode) FillRows(kScreenRows, kScreenRows);
  row_ = top_;
  col_ = 1;
}

void TextScreen::SetTextViewport(int top, int bottom) {
  if (top < 1 || top > bottom || bottom > kScreenRows) RaiseError(ErrorCode::kIllegalFunctionCall);
  ++changes_;
  top_ = top;
  bottom_ = bottom;
  row_ = top_;
  col_ = 1;
}

void TextScreen::Locate(std::optional<int> row, std::optional<int> col) {
  // The last screen row can be reached although the viewport ends above it; other rows outside the
  // viewport are refused.
  if (row && !((*row >= top_ && *row <= bottom_) || *row == kScreenRows))
    RaiseError(ErrorCode::kIllegalFunctionCall);
  if (!InRange(col, 1, kScreenCols)) RaiseError(ErrorCode::kIllegalFunctionCall);
  ++changes_;
  if (row) row_ = *row;
  if (col) col_ = *col;
}

// Takes the position unchecked: ReplyEditor passes column kScreenCols + 1, the row-full state that
// Locate would refuse.
void TextScreen::SetPosition(int row, int col) {
  ++changes_;
  row_ = row;
  col_ = col;
}

void TextScreen::PrintText(const PrintItem& item) {
  PrintItemOn(*this, item);
  MaybeFlush();
}

void TextScreen::PrintLine(const PrintItem& item) {
  PrintItemOn(*this, item);
  LineEnd();
  MaybeFlush();
}

void TextScreen::PrintLine() {
  LineEnd();
  MaybeFlush();
}

void TextScreen::Scroll() {
  // Goes from the top down, so each row is read before it is overwritten. A viewport of one row is
  // only blanked, but still counts as a scroll, which ReplyEditor relies on to follow its rows.
  for (int row = top_; row < bottom_; ++row)
    for (int col = 1; col <= kScreenCols; ++col) frame_.at(row, col) = frame_.at(row + 1, col);
  FillRows(bottom_, bottom_);
  ++scrolls_;
}

void TextScreen::LineEnd() {
  ++changes_;
  col_ = 1;
  // From the last screen row the line end goes to the viewport's bottom row and scrolls there.
  if (row_ == kScreenRows) row_ = bottom_;
  if (row_ == bottom_) {
    Scroll();
  } else {
    ++row_;
  }
}

void TextScreen::PutChar(std::uint8_t code) {
  ++changes_;
  const bool inViewport = row_ >= top_ && row_ <= bottom_;
  switch (code) {
    case 7:
      Bell();
      return;
    case 9:
      // At least one blank, up to column 9, 17 and so on. From column 73 it ends at 81, the
      // row-full state, without a new line.
      do {
        PutChar(kBlank);
      } while ((col_ - 1) % 8 != 0);
      return;
    case 10:
    // Each of the two codes ends a line, so a CR LF pair ends two.
    case 13:
      LineEnd();
      return;
    case 11:
      row_ = top_;
      col_ = 1;
      return;
    case 12:
      ClearScreen(2);
      return;
    case 28:
      // The cursor codes 28 to 31 wrap or change rows only inside the viewport and never scroll.
      if (col_ < kScreenCols) {
        ++col_;
      } else if (inViewport && row_ < bottom_) {
        ++row_;
        col_ = 1;
      }
      return;
    case 29:
      if (col_ > 1) {
        --col_;
      } else if (inViewport && row_ > top_) {
        --row_;
        col_ = kScreenCols;
      }
      return;
    case 30:
      if (inViewport && row_ > top_) --row_;
      return;
    case 31:
      if (inViewport && row_ < bottom_) ++row_;
      return;
    default:
      break;
  }
  // A full row is left only when the next character comes, so writing the last cell of the bottom
  // row does not scroll by itself.
  if (col_ > kScreenCols) LineEnd();
  frame_.at(row_, col_) = Cell{code, attribute()};
  ++col_;
}

std::optional<KeyEvent> TextScreen::PollKey() {
  // These keys were typed earlier than those still in the keyboard.
  if (!pending_.empty()) {
    KeyEvent key = pending_.front();
    pending_.pop_front();
    return key;
  }
  return keyboard_.Poll();
}

std::string TextScreen::InKey() {
  while (std::optional<KeyEvent> key = PollKey()) {
    if (*key == kCtrlBreak || *key == kNoPcKey) continue;
    if (key->ch != 0) return std::string(1, static_cast<char>(key->ch));
    // A key without a character comes back as two, a zero and its scan code; an empty string means
    // that no key waits.
    return std::string{'\0', static_cast<char>(key->scan)};
  }
  return "";
}

void TextScreen::AwaitInput() {
  Flush();
  if (!pending_.empty()) return;
  while (!keyboard_.Wait(std::nullopt)) {
  }
  // The time spent waiting does not count towards the frame interval, so the first print after a
  // key is not presented just for that.
  outputSince_ = keyboard_.Now();
}

std::string TextScreen::AwaitKey() {
  // AwaitInput can return for a key that InKey drops, so the wait starts again.
  for (;;) {
    AwaitInput();
    std::string key = InKey();
    if (!key.empty()) return key;
  }
}

void TextScreen::Pause(int ms) {
  Flush();
  const Clock::time_point deadline = keyboard_.Now() + std::chrono::milliseconds(ms);
  // Keys typed during the pause are moved aside, so that the wait blocks instead of
  // returning at once for a key that is already there.
  try {
    // Runs at least once, so waiting keys are moved aside even when ms is 0.
    do {
      while (std::optional<KeyEvent> key = keyboard_.Poll()) pending_.push_back(*key);
    } while (keyboard_.Now() < deadline && keyboard_.Wait(deadline));
  } catch (const HostEnd& end) {
    if (!KeysOutliveEnd(end)) throw;
  }
  outputSince_ = keyboard_.Now();
}

void TextScreen::Flush() {
  display_.Present(frame_);
  outputSince_ = keyboard_.Now();
}

void TextScreen::MaybeFlush() {
  // Output printed within the interval stays in the frame until a later flush.
  if (keyboard_.Now() - outputSince_ < kFrameInterval) return;
  try {
    keyboard_.CheckEnd();
  } catch (const HostEnd& end) {
    if (!KeysOutliveEnd(end)) throw;
  }
  Flush();
}

bool TextScreen::KeysOutliveEnd(const HostEnd& end) const {
  // Input that has ended (a file or pipe read to its end) still delivers the keys read before
  // it; the end is met when they are used up. A signal ends the program at once.
  return end.signal == 0 && !end.interrupted && !pending_.empty();
}

void TextScreen::DiscardKeys() {
  // Both queues are emptied, or keys set aside by Pause would still be read.
  pending_.clear();
  keyboard_.Discard();
}

void TextScreen::Bell() {
  display_.Bell();
}

// Sets only the cursor that is shown, from the next Flush on; the print position in row_ and col_
// stays.
void TextScreen::SetCursor(CursorShape shape, int row, int col) {
  ++changes_;
  frame_.cursor = shape;
  frame_.cursorRow = row;
  frame_.cursorCol = col;
}

}  // namespace twk
