#pragma once
// A display that is just the cell grid: keeps the last frame presented and counts bells.

#include <string>

#include "platform/display.h"

namespace twk::test {

class FakeDisplay : public Display {
 public:
  void Present(const Frame& frame) override {
    last = frame;
    ++presents;
  }
  void Bell() override { ++bells; }

  Frame last{};
  int presents = 0;
  int bells = 0;
};

// Row `row` (1-25) of `frame` as text, one byte per cell.
std::string RowText(const Frame& frame, int row);
// Columns from..to of a row.
std::string CellsText(const Frame& frame, int row, int from, int to);
// The whole frame, 25 lines of 80 bytes joined by '\n', trailing blanks of each line removed.
std::string ScreenText(const Frame& frame);

}  // namespace twk::test
