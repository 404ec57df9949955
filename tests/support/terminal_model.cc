/*
 * Turns a stream of terminal output into a grid of cells that a test can read back. Feed splits
 * the bytes into characters, single control bytes and escape sequences: characters go to Put,
 * sequences to Sequence, which hands colours on to Sgr. Put and Erase take the colours Sgr left
 * behind, and both rely on the cursor staying inside the grid. What the model does not accept is
 * appended to leaks and parsing goes on, so a test has to look at leaks as well as at the cells.
 */
#include "support/terminal_model.h"

#include <algorithm>
#include <cstdlib>

namespace twk::test {
namespace {

// Indexed by PC colour number, each entry 0xRRGGBB.
constexpr unsigned kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// ANSI and PC numbering swap red and blue: ANSI 1 (red) becomes PC 4, whose palette entry is
// 0xAA0000.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Splits at semicolons, an empty field counting as 0. The result has at least one element, since
// the last field is pushed even when empty, so callers may read [0] unchecked: "" gives {0}, "5;"
// gives {5, 0}.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> out;
  std::string current;
  for (char c : params) {
    if (c == ';') {
      out.push_back(current.empty() ? 0 : std::atoi(current.c_str()));
      current.clear();
    } else {
      current += c;
    }
  }
  out.push_back(current.empty() ? 0 : std::atoi(current.c_str()));
  return out;
}

// Matches exactly, never to the nearest colour: 0, 0, 170 is 0x0000AA, so 1. The 100 for a miss
// lies outside 0-15 and differs from the default -1, so such a cell cannot pass for either.
int RgbToPc(int r, int g, int b) {
  unsigned rgb =
      (static_cast<unsigned>(r) << 16) | (static_cast<unsigned>(g) << 8) | static_cast<unsigned>(b);
  for (int i = 0; i < 16; ++i) {
    if (kPalette[i] == rgb) return i;
  }
  return 100;  // not a PC colour
}

}  // namespace

TerminalModel::TerminalModel(int rows, int cols, bool backgroundErase, bool repeatsAnyGlyph)
    : rows_(rows),
      cols_(cols),
      backgroundErase_(backgroundErase),
      repeatsAnyGlyph_(repeatsAnyGlyph),
      cells_(static_cast<std::size_t>(rows * cols)) {}

std::string TerminalModel::Text(int row, int from, int to) const {
  std::string out;
  for (int col = from; col <= to; ++col) out += at(row, col).glyph;
  return out;
}

void TerminalModel::Feed(std::string_view input) {
  // What the last call left incomplete goes in front, so input cut anywhere, such as "\x1b[3" and
  // then "1m", has the effect of the whole.
  std::string bytes = pending_ + std::string(input);
  pending_.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b) {
      if (i + 1 >= bytes.size()) {
        pending_ = bytes.substr(i);
        return;
      }
      if (bytes[i + 1] != '[') {
        leaks.push_back(bytes.substr(i, 2));
        i += 2;
        continue;
      }
      // Parameter bytes (digits, ';', '?') come first, then intermediates such as the space in
      // "\x1b[2 q"; the byte after them is the final one that names the function.
      std::size_t j = i + 2;
      while (j < bytes.size() && bytes[j] >= 0x30 && bytes[j] <= 0x3F) ++j;
      std::size_t paramsEnd = j;
      while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x2F) ++j;
      if (j >= bytes.size()) {
        pending_ = bytes.substr(i);
        return;
      }
      // Emptied before the sequence is looked at, so a colour change or a move between a character
      // and its repeat makes the repeat a leak. So does a second repeat in a row, because Put does
      // not set last_.
      std::string last = std::move(last_);
      last_.clear();
      std::string_view params = std::string_view(bytes).substr(i + 2, paramsEnd - i - 2);
      if (bytes[j] == 'b' && paramsEnd == j) {
        // Some terminals (tmux) repeat no UTF-8 character.
        bool repeats = !last.empty() && (last.size() == 1 || repeatsAnyGlyph_);
        if (!repeats) leaks.push_back("repeat without a character it repeats");
        // A count that is missing or 0 means 1. Each copy goes through Put and so wraps and
        // scrolls like typed text.
        for (int k = std::max(Numbers(params)[0], 1); k > 0 && repeats; --k) Put(last);
      } else {
        Sequence(params, std::string_view(bytes).substr(paramsEnd, j - paramsEnd), bytes[j]);
      }
      i = j + 1;
    } else if (c == 0x07) {
      ++bells;
      last_.clear();
      ++i;
    } else if (c == '\r' || c == '\n' || c == '\b') {
      if (c == '\r') cursorCol = 1;
      if (c == '\n') LineFeed();
      // Terminals differ on where a backspace goes from a pending wrap.
      if (c == '\b' && wrapPending_) leaks.push_back("backspace with a wrap pending");
      if (c == '\b' && cursorCol > 1) --cursorCol;
      wrapPending_ = false;
      last_.clear();
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      leaks.push_back(std::string(1, static_cast<char>(c)));
      last_.clear();
      ++i;
    } else {
      // The lead byte gives the length: 0xE2 starts a character of 3 bytes. If some have not
      // arrived yet, the piece waits in pending_.
      std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (i + len > bytes.size()) {
        pending_ = bytes.substr(i);
        return;
      }
      // C1 controls encoded in UTF-8 (U+0080-U+009F) would act on some terminals.
      if (c == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0) {
        leaks.push_back(bytes.substr(i, len));
      }
      last_ = bytes.substr(i, len);
      Put(last_);
      i += len;
    }
  }
}

void TerminalModel::Put(std::string glyph) {
  // The wrap is carried out only when another character comes. On 80 columns the 80th leaves the
  // cursor in column 80, and the 81st moves it to column 1 of the next line.
  if (wrapPending_) {
    cursorCol = 1;
    LineFeed();
  }
  wrapPending_ = false;
  // Cells lie row after row and the cursor counts from 1: row 2, column 3 of 80 is index 82.
  ModelCell& cell = cells_[(cursorRow - 1) * cols_ + (cursorCol - 1)];
  cell.glyph = std::move(glyph);
  cell.fg = fg_;
  cell.bg = bg_;
  cell.blink = blink_;
  cell.written = true;
  if (cursorCol < cols_) {
    ++cursorCol;
  } else {
    wrapPending_ = autowrap;
  }
}

void TerminalModel::LineFeed() {
  if (cursorRow < rows_) {
    ++cursorRow;
    return;
  }
  // At the bottom the screen scrolls up a line; the new one is erased.
  cells_.erase(cells_.begin(), cells_.begin() + cols_);
  cells_.resize(static_cast<std::size_t>(rows_ * cols_));
  // The resize appends default cells; erasing them gives them the current colours where
  // backgroundErase_ asks for it.
  Erase(rows_, 1, cols_);
}

void TerminalModel::Erase(int row, int from, int to) {
  // Columns are clipped to the row, so callers may pass an end past the edge; the row itself must
  // be valid.
  for (int col = std::max(from, 1); col <= std::min(to, cols_); ++col) {
    ModelCell& cell = cells_[(row - 1) * cols_ + (col - 1)];
    cell = ModelCell{};
    if (backgroundErase_) {  // erasing takes the current colours
      cell.fg = fg_;
      cell.bg = bg_;
      cell.blink = blink_;
    }
  }
}

void TerminalModel::Sequence(std::string_view params, std::string_view intermediates, char final) {
  std::string whole = "\x1b[" + std::string(params) + std::string(intermediates) + final;
  if (!params.empty() && params[0] == '?' && (final == 'h' || final == 'l')) {
    bool set = final == 'h';
    for (int mode : Numbers(params.substr(1))) {
      if (mode == 25) {
        cursorVisible = set;
      } else if (mode == 2026) {
        // Counted rather than kept as a flag, so a begin without its end still shows as 1
        // afterwards.
        syncDepth += set ? 1 : -1;
      } else if (mode == 1049) {
        alternateScreen = set;
      } else if (mode == 7) {
        autowrap = set;
        // Turning autowrap off drops a pending wrap; turning it on creates none.
        wrapPending_ = wrapPending_ && set;
      } else {
        leaks.push_back(whole);
      }
    }
    return;
  }
  if (intermediates == " " && final == 'q') {
    cursorStyle = Numbers(params)[0];
    return;
  }
  if (!intermediates.empty()) {
    leaks.push_back(whole);
    return;
  }
  std::vector<int> n = Numbers(params);
  // Moves give up the pending wrap and start from the last column: one step left from column 80
  // ends in 79.
  if (final == 'H' || final == 'C' || final == 'D') {
    wrapPending_ = false;
  } else if (wrapPending_ && (final == 'J' || final == 'K' || final == 'X')) {
    leaks.push_back("erase with a wrap pending");  // terminals differ on where it starts
  }
  switch (final) {
    case 'H': {
      // A missing or zero coordinate means 1, so "\x1b[H" goes home and "\x1b[5H" to row 5, column
      // 1.
      int row = n.size() > 0 && n[0] > 0 ? n[0] : 1;
      int col = n.size() > 1 && n[1] > 0 ? n[1] : 1;
      cursorRow = std::min(row, rows_);
      cursorCol = std::min(col, cols_);
      return;
    }
    case 'C':
      cursorCol = std::min(cursorCol + std::max(n[0], 1), cols_);
      return;
    case 'D':
      cursorCol = std::max(cursorCol - std::max(n[0], 1), 1);
      return;
    case 'J':
      if (n[0] == 0 || n[0] == 2) {
        // Form 0 clears the rest of the cursor's row and then the rows below; form 2 clears them
        // all. The cursor stays put.
        if (n[0] == 0) Erase(cursorRow, cursorCol, cols_);
        for (int row = n[0] == 0 ? cursorRow + 1 : 1; row <= rows_; ++row) Erase(row, 1, cols_);
        return;
      }
      break;
    case 'K':
      if (n[0] == 0) return Erase(cursorRow, cursorCol, cols_);
      if (n[0] == 2) return Erase(cursorRow, 1, cols_);
      break;
    case 'X':
      // The end is inclusive: a count of 3 at column 5 erases 5 to 7.
      return Erase(cursorRow, cursorCol, cursorCol + std::max(n[0], 1) - 1);
    case 'm':
      return Sgr(params);
  }
  // Reached by unknown final bytes and by the erase forms that break out above, such as "\x1b[1K".
  leaks.push_back(whole);
}

void TerminalModel::Sgr(std::string_view params) {
  // No parameters read as a single 0, so "\x1b[m" resets.
  std::vector<int> n = Numbers(params);
  for (std::size_t k = 0; k < n.size(); ++k) {
    int v = n[k];
    if (v == 0) {
      fg_ = bg_ = -1;
      blink_ = false;
    } else if (v == 5) {
      blink_ = true;
    } else if (v == 25) {
      blink_ = false;
    } else if (v >= 30 && v <= 37) {
      fg_ = kAnsiToPc[v - 30];
    } else if (v >= 90 && v <= 97) {
      fg_ = kAnsiToPc[v - 90] + 8;
    } else if (v >= 40 && v <= 47) {
      bg_ = kAnsiToPc[v - 40];
    } else if (v >= 100 && v <= 107) {
      bg_ = kAnsiToPc[v - 100] + 8;
    } else if ((v == 38 || v == 48) && k + 4 < n.size() && n[k + 1] == 2) {
      int colour = RgbToPc(n[k + 2], n[k + 3], n[k + 4]);
      (v == 38 ? fg_ : bg_) = colour;
      // Skips the mode and the three components, which would otherwise be read as codes of their
      // own.
      k += 4;
    } else {
      leaks.push_back("SGR " + std::to_string(v));
    }
  }
}

}  // namespace twk::test
