#include "platform/terminal/renderer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <utility>

#include "platform/text/cp437.h"

namespace twk {
namespace {

constexpr unsigned kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// PC colour bits are blue-green-red, ANSI's red-green-blue.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The synchronized-update mode around a frame of several runs, so that it never shows half
// drawn. A single run needs none: the terminal draws it in one go.
constexpr std::string_view kBeginUpdate = "\x1b[?2026h";
constexpr std::string_view kEndUpdate = "\x1b[?2026l";
// Changed cells from which a repaint from a cleared screen is tried beside the diff.
constexpr int kClearWorthTrying = 400;

void AppendNumber(std::string& out, int n) {
  char buf[12];
  char* end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

int Digits(int n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

int CountedCost(const CountedSequence& s, int count) {
  return static_cast<int>(s.before.size() + s.after.size()) + Digits(count + s.offset);
}

// CSI n C or CSI n D: the cursor n columns right or left.
int ColumnMoveCost(int n) {
  return n == 1 ? 3 : 3 + Digits(n);
}

// CSI n C or CSI n D for a move of n columns (right when positive); nothing for none.
void AppendColumnMove(std::string& out, int n) {
  if (n == 0) return;
  out += "\x1b[";
  if (n != 1 && n != -1) AppendNumber(out, n > 0 ? n : -n);
  out += n > 0 ? 'C' : 'D';
}

// `base` is 38 (foreground) or 48 (background); the 16-colour form picks 30/90 or 40/100.
void AppendColour(std::string& out, int base, int colour, bool trueColor) {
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
  int first = colour < 8 ? base - 8 : base + 52;  // 30/40 or 90/100
  AppendNumber(out, first + kAnsi[colour & 7]);
}

// The parameters that turn colours `from` {fg, bg, blink} (-1: unknown) into `to`, each one
// that differs; with `reset`, SGR 0 and all of `to`.
std::string SgrParameters(const int (&from)[3], const int (&to)[3], bool reset, bool trueColor) {
  std::string p;
  auto separate = [&] {
    if (!p.empty()) p += ';';
  };
  if (reset) p += '0';
  if (reset || to[0] != from[0]) {
    separate();
    AppendColour(p, 38, to[0], trueColor);
  }
  if (reset || to[1] != from[1]) {
    separate();
    AppendColour(p, 48, to[1], trueColor);
  }
  if (reset ? to[2] != 0 : to[2] != from[2]) {
    separate();
    p += to[2] ? "5" : "25";
  }
  return p;
}

// The SGR sequence that turns colours `from` {fg, bg, blink} (-1: unknown) into `to`: what
// differs, or a reset and all of `to` where that is shorter. From unknown colours it always
// resets, which also ends any other attribute the terminal was left with.
void AppendSgr(std::string& out, const int (&from)[3], const int (&to)[3], bool trueColor) {
  if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2]) return;
  std::string p = SgrParameters(from, to, true, trueColor);
  if (from[0] >= 0 && from[1] >= 0 && from[2] >= 0) {
    std::string changed = SgrParameters(from, to, false, trueColor);
    if (changed.size() <= p.size()) p = std::move(changed);
  }
  out += "\x1b[";
  out += p;
  out += 'm';
}

void Colours(std::uint8_t attr, int (&c)[3]) {
  c[0] = attr & 15;
  c[1] = (attr >> 4) & 7;
  c[2] = attr >> 7;
}

int Key(Cell cell) {
  return cell.ch | cell.attr << 8;
}

}  // namespace

Renderer::Renderer(RendererOptions options)
    : utf8_(options.utf8),
      trueColor_(options.trueColor),
      caps_(std::move(options.capabilities)),
      consoleCursor_(options.consoleCursor) {
  // Erasing fills with the terminal's default colours where it does not take the current
  // background, and the program never shows those.
  if (!caps_.backgroundErase) {
    caps_.clearScreen.clear();
    caps_.eraseLine.clear();
    caps_.eraseChars = {};
  }
}

void Renderer::SetSize(int rows, int cols) {
  if (rows <= 0 || cols <= 0) rows = kScreenRows, cols = kScreenCols;
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  Invalidate();
}

void Renderer::Invalidate() {
  valid_ = false;
  notice_ = false;
  fg_ = bg_ = blink_ = -1;
  curRow_ = curCol_ = -1;
  shape_ = -1;
}

std::string Renderer::Render(const Frame& frame) {
  std::string out;
  bool severalRuns = true;
  if (rows_ < kScreenRows || cols_ < kScreenCols) {
    if (!notice_) RenderNotice(out);
  } else {
    // The diff against what the terminal shows, and, for a frame that changes much of the
    // screen, a repaint from a screen cleared in each colour worth trying: the shortest is
    // kept. The terminal's colours and cursor stay known whichever it is.
    const bool known = valid_;
    bool repaint = !known;
    if (known) {
      int changed = 0;
      for (std::size_t i = 0; i < shown_.size(); ++i) changed += Key(frame.cells[i]) != shown_[i];
      repaint = changed >= kClearWorthTrying && !caps_.clearScreen.empty();
    }
    const std::optional<Renderer> before = repaint ? std::optional<Renderer>(*this) : std::nullopt;
    if (known) {
      severalRuns = RenderGrid(out, frame, kNoClear);
      PlaceCursor(out, frame);
    }
    if (repaint) {
      bool first = !known;
      for (int clear : ClearsWorthTrying(frame)) {
        if (known && clear == kNoClear) continue;  // never shorter than the diff
        Renderer trial = *before;
        trial.valid_ = false;
        std::string bytes;
        bool several = trial.RenderGrid(bytes, frame, clear);
        trial.PlaceCursor(bytes, frame);
        if (first || bytes.size() < out.size()) {
          *this = std::move(trial);
          out = std::move(bytes);
          severalRuns = several;
          first = false;
        }
      }
    }
  }
  if (out.empty() || !severalRuns) return out;
  out.insert(0, kBeginUpdate);
  out += kEndUpdate;
  return out;
}

std::vector<int> Renderer::ClearsWorthTrying(const Frame& frame) const {
  // No clear at all, and for each background of the grid's blanks its commonest blank (those
  // cells then need no writing); with a margin also the border colour, which the margin needs.
  std::vector<int> clears{kNoClear};
  if (caps_.clearScreen.empty()) return clears;
  int count[256] = {};
  for (const Cell& cell : frame.cells) {
    if (Cp437Glyph(cell.ch, utf8_) == " ") ++count[cell.attr];
  }
  bool margin = rows_ > kScreenRows || cols_ > kScreenCols;
  int border = frame.border & 15;
  bool borderTried = !margin || border > 7;
  for (int bg = 0; bg < 8; ++bg) {
    int best = -1;
    for (int attr = 0; attr < 256; ++attr) {
      if (((attr >> 4) & 7) == bg && count[attr] > 0 && (best < 0 || count[attr] > count[best])) {
        best = attr;
      }
    }
    if (best < 0) continue;
    clears.push_back(best);
    borderTried = borderTried || (bg == border && !(best & 128));
  }
  if (!borderTried) clears.push_back(border << 4 | 7);
  return clears;
}

std::vector<std::string> TooSmallNotice(int rows, int cols) {
  const std::string text =
      "The terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
      "; TALLYWICK needs 80x25. Please enlarge the window, or press Ctrl+C to quit.";
  const std::size_t width = static_cast<std::size_t>(std::max(cols, 1));
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size() && static_cast<int>(lines.size()) < rows) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string_view word(text.data() + at, end - at);
    at = end + 1;
    while (word.size() > width) {  // longer than a line: the only place it is split
      if (!line.empty()) lines.push_back(std::move(line)), line.clear();
      lines.emplace_back(word.substr(0, width));
      word.remove_prefix(width);
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  if (static_cast<int>(lines.size()) > rows) lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

void Renderer::RenderNotice(std::string& out) {
  out += "\x1b[0m\x1b[?25l\x1b[2J";
  const std::vector<std::string> lines = TooSmallNotice(rows_, cols_);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += "\x1b[" + std::to_string(i + 1) + "H";
    out += lines[i];
  }
  Invalidate();  // the notice has replaced the grid and reset the colours and the cursor
  notice_ = true;
  shape_ = static_cast<int>(CursorShape::kHidden);
}

bool Renderer::RenderGrid(std::string& out, const Frame& frame, int clear) {
  top_ = (rows_ - kScreenRows) / 2;
  left_ = (cols_ - kScreenCols) / 2;
  bool margin = rows_ > kScreenRows || cols_ > kScreenCols;
  int border = frame.border & 15;
  int runs = 0;
  if (!valid_) {
    ClearAll(out, clear, border);
    runs = 2;
  } else if (margin && border != border_) {
    PaintMargin(out, border);
    runs = 2;
  }
  border_ = border;
  valid_ = true;
  auto changed = [&](int row, int col) {
    return Key(frame.at(row, col)) != shown_[(row - 1) * kScreenCols + (col - 1)];
  };
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      if (!changed(row, col)) continue;
      // One run: the changed cells from here, and the unchanged gaps between them that cost
      // less to write again than to move over.
      int end = col;
      for (int next = col + 1; next <= kScreenCols; ++next) {
        if (!changed(row, next)) continue;
        int cost = 0;
        int from[3], to[3];
        Colours(frame.at(row, end).attr, from);
        for (int gap = end + 1; gap < next && cost <= ColumnMoveCost(next - end - 1); ++gap) {
          Cell cell = frame.at(row, gap);
          Colours(cell.attr, to);
          std::string sgr;
          AppendSgr(sgr, from, to, trueColor_);
          cost += static_cast<int>(sgr.size() + Cp437Glyph(cell.ch, utf8_).size());
          std::copy(std::begin(to), std::end(to), std::begin(from));
        }
        if (cost > ColumnMoveCost(next - end - 1)) break;
        end = next;
      }
      WriteRow(out, frame, row, col, end);
      ++runs;
      col = end;
    }
  }
  return runs > 1;
}

void Renderer::ClearAll(std::string& out, int clear, int border) {
  bool margin = rows_ > kScreenRows || cols_ > kScreenCols;
  shown_.fill(kUnknown);
  if (clear != kNoClear) {
    SetAttr(out, static_cast<std::uint8_t>(clear));
    out += caps_.clearScreen;
    shown_.fill(Key({32, static_cast<std::uint8_t>(clear)}));
    curRow_ = curCol_ = 1;
    // Erased in the border colour, the margin is done.
    if (border <= 7 && ((clear >> 4) & 7) == border && !(clear & 128)) return;
  }
  if (margin) PaintMargin(out, border);
}

void Renderer::PaintMargin(std::string& out, int border) {
  SetColours(out, 7, border, 0);
  for (int row = 1; row <= rows_; ++row) {
    if (row <= top_ || row > top_ + kScreenRows) {
      Blanks(out, row, 1, cols_, true, false);
      continue;
    }
    if (left_ > 0) Blanks(out, row, 1, left_, false, false);
    if (left_ + kScreenCols < cols_) {
      Blanks(out, row, left_ + kScreenCols + 1, cols_ - left_ - kScreenCols, true, false);
    }
  }
}

void Renderer::WriteRow(std::string& out, const Frame& frame, int row, int from, int to) {
  int termRow = top_ + row;
  for (int col = from; col <= to;) {
    Cell cell = frame.at(row, col);
    int len = 1;
    while (col + len <= to && frame.at(row, col + len) == cell) ++len;
    std::string_view glyph = Cp437Glyph(cell.ch, utf8_);
    int termCol = left_ + col;
    MoveTo(out, termRow, termCol);
    SetAttr(out, cell.attr);
    int key = Key(cell);
    if (glyph == " ") {
      // The blanks may be erased to the end of the line when the grid ends there.
      bool toLineEnd = left_ + kScreenCols == cols_;
      for (int rest = col + len; toLineEnd && rest <= kScreenCols; ++rest) {
        toLineEnd = frame.at(row, rest) == cell;
      }
      if (Blanks(out, termRow, termCol, len, toLineEnd, col + len <= to)) {
        // Erased to the end of the line: later changes of the row are done too.
        for (int k = col; k <= kScreenCols; ++k) shown_[(row - 1) * kScreenCols + (k - 1)] = key;
        return;
      }
    } else {
      out += glyph;
      if (caps_.repeatLast.present() && len > 1 && (glyph.size() == 1 || caps_.repeatsAnyGlyph) &&
          1 + CountedCost(caps_.repeatLast, len) < len) {
        caps_.repeatLast.AppendTo(out, len);
      } else {
        for (int k = 1; k < len; ++k) out += glyph;
      }
      Advance(termCol, len);
    }
    for (int k = 0; k < len; ++k) shown_[(row - 1) * kScreenCols + (col + k - 1)] = key;
    col += len;
  }
}

bool Renderer::Blanks(std::string& out, int termRow, int termCol, int count, bool toLineEnd,
                      bool more) {
  MoveTo(out, termRow, termCol);
  int erase =
      toLineEnd && !caps_.eraseLine.empty() ? static_cast<int>(caps_.eraseLine.size()) : INT_MAX;
  int eraseCount = caps_.eraseChars.present()
                       ? CountedCost(caps_.eraseChars, count) + (more ? ColumnMoveCost(count) : 0)
                       : INT_MAX;
  int repeat =
      caps_.repeatLast.present() && count > 1 ? 1 + CountedCost(caps_.repeatLast, count) : INT_MAX;
  int best = std::min({count, erase, eraseCount, repeat});
  if (best == erase) {
    out += caps_.eraseLine;  // the cursor stays
    return true;
  }
  if (best == eraseCount) {
    caps_.eraseChars.AppendTo(out, count);  // the cursor stays
  } else if (best == repeat) {
    out += ' ';
    caps_.repeatLast.AppendTo(out, count);
    Advance(termCol, count);
  } else {
    out.append(static_cast<std::size_t>(count), ' ');
    Advance(termCol, count);
  }
  return false;
}

std::string Renderer::Move(int row, int col) const {
  std::string move = "\x1b[";  // CSI row;col H
  if (row != 1 || col != 1) {
    AppendNumber(move, row);
    if (col != 1) {
      move += ';';
      AppendNumber(move, col);
    }
  }
  move += 'H';
  auto consider = [&move](std::string&& other) {
    if (other.size() < move.size()) move = std::move(other);
  };
  if (curRow_ > 0 && row == curRow_ && curCol_ > 0) {
    int n = col - curCol_;
    if (n < 0 && -n <= 2) consider(std::string(static_cast<std::size_t>(-n), '\b'));
    std::string columns;
    AppendColumnMove(columns, n);
    consider(std::move(columns));
  }
  // A carriage return works from any column, the pending wrap after the last one included;
  // line feeds go down only, so they never scroll.
  if (curRow_ > 0 && row >= curRow_ && static_cast<std::size_t>(row - curRow_) < move.size()) {
    std::string down = "\r";
    down.append(static_cast<std::size_t>(row - curRow_), '\n');
    AppendColumnMove(down, col - 1);
    consider(std::move(down));
  }
  return move;
}

void Renderer::MoveTo(std::string& out, int row, int col) {
  if (row == curRow_ && col == curCol_) return;
  out += Move(row, col);
  curRow_ = row;
  curCol_ = col;
}

void Renderer::SetColours(std::string& out, int fg, int bg, int blink) {
  int from[3] = {fg_, bg_, blink_};
  int to[3] = {fg, bg, blink};
  AppendSgr(out, from, to, trueColor_);
  fg_ = fg;
  bg_ = bg;
  blink_ = blink;
}

void Renderer::SetAttr(std::string& out, std::uint8_t attr) {
  int c[3];
  Colours(attr, c);
  SetColours(out, c[0], c[1], c[2]);
}

void Renderer::Advance(int termCol, int count) {
  // At the last column the terminal's cursor stays put or wraps, depending on its modes.
  curCol_ = termCol + count <= cols_ ? termCol + count : -1;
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
  // What is typed next goes on from the text left of the cursor, most often in its colours.
  if (col > 1) SetAttr(out, frame.at(row, col - 1).attr);
  if (shape_ != shape) {
    bool underline = frame.cursor == CursorShape::kUnderline;
    if (consoleCursor_) {
      out += underline ? "\x1b[?2c" : "\x1b[?4c";  // underline, lower half
    } else {
      // Blinking underline or blinking block, as the PC's cursor blinks.
      out += underline ? "\x1b[3 q" : "\x1b[1 q";
    }
    if (shape_ == -1 || shape_ == static_cast<int>(CursorShape::kHidden)) out += "\x1b[?25h";
  }
  shape_ = shape;
}

}  // namespace twk
