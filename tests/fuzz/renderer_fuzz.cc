// Any sequence of frames on any terminal the renderer knows: the bytes of each frame, replayed
// on a model terminal, show exactly that frame (glyphs, colours, blink, cursor), leak no
// control byte and leave no synchronized update open.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/terminal/renderer.h"
#include "platform/text/cp437.h"
#include "support/terminal_model.h"

namespace {

using twk::Cell;
using twk::CursorShape;
using twk::Frame;

// Reads the input a byte at a time; 0 once it is used up.
struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  bool Done() const { return size == 0; }
};

// Each bit of pick sets one capability on its own, except 4, which only chooses between the two
// clear sequences when 2 is set too: 6 gives the one ending in 2J, 2 the one ending in J, and 4
// alone sets neither.
twk::TerminalCapabilities Capabilities(uint8_t pick) {
  twk::TerminalCapabilities caps;
  caps.backgroundErase = pick & 1;
  if (pick & 2) caps.clearScreen = pick & 4 ? "\x1b[H\x1b[2J" : "\x1b[H\x1b[J";
  if (pick & 8) caps.eraseLine = "\x1b[K";
  if (pick & 16) caps.eraseChars = {"\x1b[", "X", 0};
  if (pick & 32) caps.repeatLast = {"\x1b[", "b", -1};
  caps.repeatsAnyGlyph = pick & 64;
  return caps;
}

void Check(const twk::test::TerminalModel& m, const Frame& f, int top, int left, bool utf8) {
  if (!m.leaks.empty() || m.syncDepth != 0) std::abort();
  for (int row = 1; row <= twk::kScreenRows; ++row) {
    for (int col = 1; col <= twk::kScreenCols; ++col) {
      const Cell& cell = f.at(row, col);
      const twk::test::ModelCell& shown = m.at(top + row, left + col);
      std::string glyph =
          utf8 ? std::string(twk::Cp437Utf8(cell.ch)) : std::string(1, twk::Cp437Ascii(cell.ch));
      // The attribute packs the foreground in bits 0 to 3, the background in bits 4 to 6 and blink
      // in bit 7: 0x9E must show as colour 14 on 1, blinking.
      if (glyph != shown.glyph || (cell.attr & 15) != shown.fg ||
          ((cell.attr >> 4) & 7) != shown.bg || ((cell.attr & 128) != 0) != shown.blink) {
        std::abort();
      }
    }
  }
  bool visible = f.cursor != CursorShape::kHidden;
  if (m.cursorVisible != visible) std::abort();
  // A hidden cursor may be left anywhere, so its place is compared only when it shows.
  if (visible && (m.cursorRow != top + f.cursorRow || m.cursorCol != left + f.cursorCol)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint8_t options = in.Next();
  const bool utf8 = options & 1, trueColor = options & 2;
  const twk::TerminalCapabilities caps = Capabilities(in.Next());
  const int rows = twk::kScreenRows + in.Next() % 4, cols = twk::kScreenCols + in.Next() % 4;
  twk::Renderer renderer({.utf8 = utf8, .trueColor = trueColor, .capabilities = caps});
  renderer.SetSize(rows, cols);
  // The model gets the same erase and repeat behaviour the renderer is told of; if they differed,
  // correct bytes could show a wrong frame.
  twk::test::TerminalModel model(rows, cols, caps.backgroundErase, caps.repeatsAnyGlyph);
  model.autowrap = options & 4;
  // The 0 to 3 spare rows and columns are halved rounding down, so 3 give a margin of 1 before the
  // screen and 2 after; Check needs the renderer to centre the same way.
  const int top = (rows - twk::kScreenRows) / 2, left = (cols - twk::kScreenCols) / 2;
  // Frame, renderer and model live through the whole run, so each frame is drawn over what the
  // earlier ones left.
  Frame frame;
  for (int frames = 0; frames < 16 && !in.Done(); ++frames) {
    // A few edits, then the frame is drawn.
    for (int edits = in.Next() % 8; edits >= 0; --edits) {
      const uint8_t op = in.Next();
      const int row = 1 + in.Next() % twk::kScreenRows, col = 1 + in.Next() % twk::kScreenCols;
      const Cell cell{in.Next(), in.Next()};
      switch (op % 5) {
        case 0:
          frame.at(row, col) = cell;
          break;
        case 1:
          for (int c = col; c <= twk::kScreenCols; ++c) frame.at(row, c) = cell;
          break;
        case 2:
          for (Cell& c : frame.cells) c = cell;
          break;
        case 3:
          frame.border = cell.ch % 16;
          break;
        case 4:
          frame.cursor = static_cast<CursorShape>(cell.ch % 3);
          frame.cursorRow = row;
          frame.cursorCol = col;
          break;
      }
    }
    // Once the input is used up Next gives 0, so a last frame cut short is still drawn, after an
    // Invalidate.
    if (in.Next() % 8 == 0) renderer.Invalidate();
    model.Feed(renderer.Render(frame));
    Check(model, frame, top, left, utf8);
  }
  return 0;
}
