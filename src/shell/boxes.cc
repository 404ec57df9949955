/*
 * Draws double-line boxes row by row from the top edge down, and builds the message, question and
 * title boxes on that one routine. DrawBox uses the colours in force, so its callers set them
 * first. The centring helper and the key waits serve the screens around the boxes.
 */
#include "shell/boxes.h"

#include <cmath>

namespace twk {

namespace {

constexpr char kTopLeft = static_cast<char>(201);
constexpr char kTopRight = static_cast<char>(187);
constexpr char kBottomLeft = static_cast<char>(200);
constexpr char kBottomRight = static_cast<char>(188);
constexpr char kHorizontal = static_cast<char>(205);
constexpr char kVertical = static_cast<char>(186);

// The edge is innerWidth + 2 columns wide: at column 23 with 33 inside, the last corner stands at
// 57.
void EdgeRow(TextScreen& screen, int row, int left, int innerWidth, char first, char last) {
  screen.Locate(row, left);
  screen.PrintText(std::string(1, first) + std::string(innerWidth, kHorizontal));
  screen.PrintLine(std::string(1, last));
}

}  // namespace

void DrawBox(TextScreen& screen, int top, int left, int innerWidth, std::span<const BoxRow> rows) {
  const std::string vertical(1, kVertical);
  EdgeRow(screen, top, left, innerWidth, kTopLeft, kTopRight);
  // Counts up before each middle row, so it ends on the last one and the bottom edge goes at row +
  // 1, directly under the top edge when `rows` is empty.
  int row = top;
  for (const BoxRow& middle : rows) {
    screen.Locate(++row, left);
    screen.PrintText(vertical);
    if (!middle.text.empty()) {
      screen.PrintText(Tab{middle.column});
      screen.PrintText(middle.text);
    }
    // The right edge stands at left + innerWidth + 1, so a row's text must end before that column.
    screen.PrintText(Tab{left + innerWidth + 1});
    screen.PrintLine(vertical);
  }
  EdgeRow(screen, row + 1, left, innerWidth, kBottomLeft, kBottomRight);
}

void MessageBox(TextScreen& screen, int top, int left, std::string_view message) {
  screen.SetColor(Colour::kYellow, Colour::kRed);
  const BoxRow row{message, left + 1};
  DrawBox(screen, top, left, static_cast<int>(message.size()), {&row, 1});
}

void QuestionBox(TextScreen& screen, int top, int left, int innerWidth) {
  // With an empty text DrawBox skips the Tab, so the column 0 of this row is never used.
  static constexpr BoxRow kEmptyRow[] = {BoxRow{}};
  screen.SetColor(Colour::kYellow, Colour::kRed);
  DrawBox(screen, top, left, innerWidth, kEmptyRow);
  screen.Locate(top + 1, left + 2);
}

void PageHeader(TextScreen& screen, std::string_view title, int column) {
  // Clearing comes before the red is set, so only the title box turns red.
  screen.ClearScreen();
  screen.SetColor(Colour::kYellow, Colour::kRed);
  const BoxRow row{title, column};
  DrawBox(screen, 1, 1, 78, {&row, 1});
  screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
}

// The length becomes a double before the subtraction, as an unsigned 80 - 90 would wrap. Length 5
// gives 37.5 and column 38; length 7 gives 36.5 and column 36.
int CentredColumn(std::string_view text) {
  // Halves go to the even neighbour, as every conversion to a whole number does.
  return static_cast<int>(std::nearbyint((80.0 - static_cast<double>(text.size())) / 2.0));
}

void WaitForEnter(TextScreen& screen) {
  while (screen.AwaitKey() != "\r") {
  }
}

std::string WaitForKey(TextScreen& screen) {
  return screen.AwaitKey();
}

}  // namespace twk
