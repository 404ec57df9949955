#pragma once
// Turns frames into the bytes that make a terminal show them. Keeps what the terminal shows and
// writes only what changed, as few bytes as the terminal's capabilities allow: a repaint from a
// screen cleared in the colour that saves most, runs of one cell repeated, blank runs erased
// where erasing takes the current background, short gaps between changes written over rather
// than skipped, the cursor moved the shortest way (carriage return and line feeds included),
// colour changes only where the attribute changes and of only what differs, the margin when the
// border colour changes, the cursor when it moves or changes shape. The bytes never depend on
// the terminal's autowrap. Pure: no I/O, so tests replay its bytes into a terminal model.

#include "platform/host_room.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/terminal/terminfo.h"

namespace twk {

// The notice shown instead of the screen while the terminal of `rows` x `cols` is smaller than
// 80x25: the size it has, the size needed and what to do, wrapped at word boundaries to `cols`
// (a word longer than a whole line is split), at most `rows` lines.
std::vector<std::string> TooSmallNotice(int rows, int cols);

// How a Renderer writes its frames.
struct RendererOptions {
  bool utf8 = true;        // glyphs as UTF-8, else ASCII stand-ins
  bool trueColor = false;  // the PC palette in 24-bit colour, else the 16 ANSI colours
  // The erase and repeat sequences the terminal has (none: every cell is written).
  TerminalCapabilities capabilities{};
  // Cursor shapes as the Linux console sets them (CSI ? n c), where the usual ones (CSI n SP q)
  // would set its keyboard lights.
  bool consoleCursor = false;
};

class Renderer {
 public:
  explicit Renderer(RendererOptions options = {});

  // The terminal's size in rows and columns (0 or less: unknown, taken as 80x25). A new size
  // makes the next Render repaint everything.
  void SetSize(int rows, int cols);
  // Forgets what the terminal shows, so the next Render repaints everything.
  void Invalidate();
  // The bytes that make the terminal show `frame`; empty when the terminal shows it already.
  // A frame that changes more than one run of cells is wrapped in a synchronized update, so it
  // never shows half drawn. The 80x25 grid stands at the top-left of an 80x25 terminal and
  // centred in a larger one with the border colour in the margin; a smaller terminal gets
  // TooSmallNotice.
  std::string Render(const Frame& frame);
  // Whether the terminal shows TooSmallNotice now (it was rendered and the size is unchanged).
  bool ShowsNotice() const { return notice_; }

 private:
  // A cell as the terminal shows it: code | attribute << 8 in the grid; kUnknown when the
  // terminal's cell is not one that a frame can hold.
  using Shown = int;
  static constexpr Shown kUnknown = -1;

  // A clear of the screen in no colour: every cell is written.
  static constexpr int kNoClear = -1;

  void RenderNotice(std::string& out);
  // Writes what changed; where the terminal's cells are unknown, first clears the screen in the
  // attribute `clear` (or kNoClear) and paints the margin in the border colour. True when the
  // bytes change more than one run of cells.
  bool RenderGrid(std::string& out, const Frame& frame, int clear);
  // The attributes a repaint of `frame` may clear the screen in, kNoClear among them.
  std::vector<int> ClearsWorthTrying(const Frame& frame) const;
  void ClearAll(std::string& out, int clear, int border);
  void PaintMargin(std::string& out, int border);
  void WriteRow(std::string& out, const Frame& frame, int row, int from, int to);
  // `count` blanks in the current colours from the cursor, or all to the end of the line when
  // `toLineEnd` allows and that is shorter (then true). `more`: cells follow on the row.
  bool Blanks(std::string& out, int termRow, int termCol, int count, bool toLineEnd, bool more);
  // The shortest bytes that take the cursor from where it is to `row`, `col`.
  std::string Move(int row, int col) const;
  void MoveTo(std::string& out, int row, int col);
  void SetColours(std::string& out, int fg, int bg, int blink);
  void SetAttr(std::string& out, std::uint8_t attr);
  void Advance(int termCol, int count);
  void PlaceCursor(std::string& out, const Frame& frame);

  bool utf8_;
  bool trueColor_;
  TerminalCapabilities caps_;
  bool consoleCursor_;
  int rows_ = 25, cols_ = 80;
  int top_ = 0, left_ = 0;  // offset of the grid on the terminal
  bool valid_ = false;      // shown_ and border_ are what the terminal shows
  bool notice_ = false;     // the too-small notice is showing
  std::array<Shown, kScreenRows * kScreenCols> shown_{};
  int border_ = 0;
  // Terminal state; -1 is unknown.
  int fg_ = -1, bg_ = -1, blink_ = -1;
  int curRow_ = -1, curCol_ = -1;
  int shape_ = -1;  // CursorShape as int
};

}  // namespace twk
