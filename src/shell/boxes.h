#pragma once
// The pieces every screen is built from: the double-line box, the one-line message box, the
// full-width page title, and the two key waits. None of them fails.

#include <span>
#include <string>
#include <string_view>

#include "console/text_screen.h"

namespace twk {

// One middle row of a box: empty, or `text` starting at screen column `column`.
struct BoxRow {
  std::string_view text;
  int column = 0;
};

// Draws a double-line frame in the current colours with its top-left corner at (top, left),
// `innerWidth` columns inside and one row per entry of `rows`; the inside takes the current
// background. Leaves the print position at column 1 of the row below the box.
void DrawBox(TextScreen& screen, int top, int left, int innerWidth, std::span<const BoxRow> rows);

// Sets yellow on red and draws a box holding `message` right after its left edge; the colours
// stay yellow on red.
void MessageBox(TextScreen& screen, int top, int left, std::string_view message);

// Sets yellow on red, draws a box of `innerWidth` columns and one empty row at (top, left), and
// stands at column left + 2 of that row, where a question is then printed or asked.
void QuestionBox(TextScreen& screen, int top, int left, int innerWidth);

// Clears the screen in the current colours, draws the 80-column title box of rows 1 to 3 with
// `title` at `column`, and ends in yellow on black at row 4, column 1.
void PageHeader(TextScreen& screen, std::string_view title, int column);

// The column (counted from 1) that centres `text` on an 80-column line: (80 - length) / 2
// rounded half to even. 1 or less for a text of 78 or more characters.
int CentredColumn(std::string_view text);

// Waits until Enter is pressed; every other key is read and dropped. Nothing is echoed.
void WaitForEnter(TextScreen& screen);

// Waits for any key and returns it as InKey gives it (two characters for an extended key).
std::string WaitForKey(TextScreen& screen);

}  // namespace twk
