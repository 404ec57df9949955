#pragma once
// The text display as the console sees it: one 80x25 frame of cells at a time.
// An interface: the host draws frames on its terminal (TerminalDisplay), the tests keep them as
// a cell grid to compare.

#include <array>
#include <cstdint>

namespace twk {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// One character cell: a code page 437 code and a PC attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t ch = 32;
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape { kHidden, kUnderline, kBlock };

// Everything the display shows: the cells, the border colour (0-15) and the cursor.
// Rows and columns of the cursor count from 1.
struct Frame {
  std::array<Cell, kScreenRows * kScreenCols> cells{};
  int border = 0;
  CursorShape cursor = CursorShape::kHidden;
  int cursorRow = 1;
  int cursorCol = 1;

  Cell& at(int row, int col) { return cells[(row - 1) * kScreenCols + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells[(row - 1) * kScreenCols + (col - 1)]; }
};

class Display {
 public:
  virtual ~Display() = default;
  // Makes the display show `frame`. Cheap when little changed; never fails (a display that has
  // gone away is noticed by the keyboard as a hang-up).
  virtual void Present(const Frame& frame) = 0;
  // Sounds the bell once.
  virtual void Bell() = 0;
};

}  // namespace twk
