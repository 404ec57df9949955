/*
 * Turns the character cells of a frame into plain strings that a test can compare; attributes are
 * left out.
 */
#include "support/fake_display.h"

namespace twk::test {

std::string CellsText(const Frame& frame, int row, int from, int to) {
  std::string text;
  for (int col = from; col <= to; ++col) text += static_cast<char>(frame.at(row, col).ch);
  return text;
}

std::string RowText(const Frame& frame, int row) {
  return CellsText(frame, row, 1, kScreenCols);
}

std::string ScreenText(const Frame& frame) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line = RowText(frame, row);
    // In a blank row nothing is found, so npos + 1 wraps to 0 and the whole line goes.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    if (row < kScreenRows) text += '\n';
  }
  return text;
}

}  // namespace twk::test
