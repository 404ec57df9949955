/*
 * Turns a frame into the escape sequences that bring the terminal from what was last sent to what
 * the frame holds. Render centres the grid, paints the margin, then the cells that changed, and
 * places the cursor last, because painting moves it. The remembered cells, border, colours, cursor
 * position and shape let each step leave out what the terminal already has. That memory holds only
 * if each returned string reaches the terminal whole and in order; after anything else has written
 * there, Invalidate forces a full repaint.
 */
#include "platform/renderer.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"

namespace twk {
namespace {

// Indexed by PC colour, each entry 0xRRGGBB. Only the true-colour form uses these values; the
// 16-colour form leaves the shades to the terminal.
constexpr unsigned kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// PC colour bits are blue-green-red, ANSI's red-green-blue.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The synchronized-update mode around each frame, so that it never shows half drawn.
constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
constexpr std::string_view kEndUpdate = "\x1b[?2026l";

void AppendNumber(std::string& out, int n) {
  // Room for the longest int, "-2147483648": 11 characters and the terminating zero.
  char buf[12];
  int len = std::snprintf(buf, sizeof buf, "%d", n);
  out.append(buf, len);
}

// `base` is 38 (foreground) or 48 (background); the 16-colour form picks 30/90 or 40/100.
void AppendColour(std::string& out, int base, int colour, bool trueColor) {
  // Colour 6 as a foreground gives "38;2;170;85;0".
  if (trueColor) {
    unsigned rgb = kPalette[colour];
    AppendNumber(out, base);
    out += ";2;";
    AppendNumber(out, static_cast<int>(rgb >> 16));
    out += ';';
    AppendNumber(out, static_cast<int>((rgb >> 8) & 0xFF));
    out += ';';
    AppendNumber(out, static_cast<int>(rgb & 0xFF));
    return;
  }
  // Foreground 1 (blue) gives 30 + 4 = 34; foreground 9, its bright form, 90 + 4 = 94.
  int first = colour < 8 ? base - 8 : base + 52;  // 30/40 or 90/100
  AppendNumber(out, first + kAnsi[colour & 7]);
}

}  // namespace

Renderer::Renderer(bool utf8, bool trueColor, bool consoleCursor)
    : utf8_(utf8), trueColor_(trueColor), consoleCursor_(consoleCursor) {}

void Renderer::SetSize(int rows, int cols) {
  // One unusable dimension replaces both, so a size is never half reported and half assumed.
  if (rows <= 0 || cols <= 0) rows = kScreenRows, cols = kScreenCols;
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  Invalidate();
}

void Renderer::Invalidate() {
  valid_ = false;
  notice_ = false;
  // -1 equals no real colour, position or shape, so the next use of each is sent in full.
  fg_ = bg_ = blink_ = -1;
  curRow_ = curCol_ = -1;
  shape_ = -1;
}

std::string Renderer::Render(const Frame& frame) {
  std::string out(kBeginUpdate);
  if (rows_ < kScreenRows || cols_ < kScreenCols) {
    // The notice is sent once; later frames give an empty string until Invalidate clears the flag.
    if (!notice_) RenderNotice(out);
  } else {
    // An odd spare row or column goes below or to the right: 3 spare rows leave 1 above and 2
    // below.
    top_ = (rows_ - kScreenRows) / 2;
    left_ = (cols_ - kScreenCols) / 2;
    bool full = !valid_;
    bool margin = rows_ > kScreenRows || cols_ > kScreenCols;
    int border = frame.border & 15;
    if (full && margin) {
      SetColours(out, 7, border, 0);
      out += "\x1b[2J";  // erases in the current background: the margin colour
    } else if (!full && margin && border != shown_.border) {
      PaintMargin(out, border);
    }
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenCols; ++col) {
        Cell cell = frame.at(row, col);
        // On a full repaint the remembered cells say nothing about the screen, so they are not
        // compared.
        if (full || cell != shown_.at(row, col)) PutCell(out, row, col, cell);
      }
    }
    shown_.cells = frame.cells;
    shown_.border = border;
    valid_ = true;
    PlaceCursor(out, frame);
  }
  // Nothing was added after the opening sequence, so an unchanged frame costs no output.
  if (out.size() == kBeginUpdate.size()) return {};
  out += kEndUpdate;
  return out;
}

void Renderer::RenderNotice(std::string& out) {
  // Attributes are reset before the erase, which would otherwise fill the screen with the last
  // background.
  out += "\x1b[0m\x1b[?25l\x1b[2J\x1b[H";
  std::string_view text = kTooSmallNotice;
  out += text.substr(0, static_cast<std::size_t>(cols_));
  Invalidate();  // the notice has replaced the grid and reset the colours and the cursor
  // Set after Invalidate, which clears both this flag and the shape.
  notice_ = true;
  shape_ = static_cast<int>(CursorShape::kHidden);
}

void Renderer::PaintMargin(std::string& out, int border) {
  SetColours(out, 7, border, 0);
  for (int row = 1; row <= rows_; ++row) {
    // Rows wholly above or below the grid are erased in one go; beside the grid only the two side
    // strips are, so its cells survive.
    if (row <= top_ || row > top_ + kScreenRows) {
      MoveTo(out, row, 1);
      out += "\x1b[2K";
      continue;
    }
    if (left_ > 0) {
      MoveTo(out, row, 1);
      out += "\x1b[";
      AppendNumber(out, left_);
      out += 'X';
    }
    if (left_ + kScreenCols < cols_) {
      MoveTo(out, row, left_ + kScreenCols + 1);
      out += "\x1b[K";
    }
  }
}

void Renderer::MoveTo(std::string& out, int row, int col) {
  // Writing a glyph advances the remembered column, so a run of neighbouring changed cells needs
  // one move.
  if (row == curRow_ && col == curCol_) return;
  out += "\x1b[";
  // Omitted parameters mean 1: row 1, column 1 is sent as "ESC[H" and row 5, column 1 as "ESC[5H".
  if (row != 1 || col != 1) {
    AppendNumber(out, row);
    if (col != 1) {
      out += ';';
      AppendNumber(out, col);
    }
  }
  out += 'H';
  curRow_ = row;
  curCol_ = col;
}

void Renderer::SetColours(std::string& out, int fg, int bg, int blink) {
  if (fg == fg_ && bg == bg_ && blink == blink_) return;
  out += "\x1b[";
  bool first = true;
  auto separate = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (fg != fg_) {
    separate();
    AppendColour(out, 38, fg, trueColor_);
  }
  if (bg != bg_) {
    separate();
    AppendColour(out, 48, bg, trueColor_);
  }
  if (blink != blink_) {
    separate();
    out += blink ? "5" : "25";
  }
  out += 'm';
  fg_ = fg;
  bg_ = bg;
  blink_ = blink;
}

void Renderer::PutCell(std::string& out, int row, int col, Cell cell) {
  int termRow = top_ + row, termCol = left_ + col;
  MoveTo(out, termRow, termCol);
  // Attribute 0x9E is foreground 14, background 1, blinking.
  SetColours(out, cell.attr & 15, (cell.attr >> 4) & 7, cell.attr >> 7);
  out += Cp437Glyph(cell.ch, utf8_);
  // At the last column the terminal's cursor stays put or wraps, depending on its modes.
  curCol_ = termCol < cols_ ? termCol + 1 : -1;
}

void Renderer::PlaceCursor(std::string& out, const Frame& frame) {
  int shape = static_cast<int>(frame.cursor);
  if (frame.cursor == CursorShape::kHidden) {
    if (shape_ != shape) out += "\x1b[?25l";
    shape_ = shape;
    return;
  }
  int row = std::clamp(frame.cursorRow, 1, kScreenRows);
  int col = std::clamp(frame.cursorCol, 1, kScreenCols);
  MoveTo(out, top_ + row, left_ + col);
  if (shape_ != shape) {
    bool underline = frame.cursor == CursorShape::kUnderline;
    if (consoleCursor_) {
      out += underline ? "\x1b[?2c" : "\x1b[?4c";  // underline, lower half
    } else {
      // Blinking underline or blinking block, as the PC's cursor blinks.
      out += underline ? "\x1b[3 q" : "\x1b[1 q";
    }
    // Choosing a shape does not show a hidden cursor, so it is also switched on when it was hidden
    // or its state is unknown.
    if (shape_ == -1 || shape_ == static_cast<int>(CursorShape::kHidden)) out += "\x1b[?25h";
  }
  shape_ = shape;
}

}  // namespace twk
