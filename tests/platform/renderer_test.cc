/*
 * Checks the bytes a Renderer produces by playing them into a TerminalModel and comparing the
 * model's cells, cursor and margins with the Frame that was drawn. Most tests go through Screen,
 * which joins one renderer to one model of the same size, so what the renderer believes is on the
 * terminal and what the model holds stay in step from call to call. The order of Show calls
 * therefore matters: a later frame is sent as the difference from the earlier one. Other checks
 * look at the raw bytes themselves, for their size, their colour codes and sequences that must not
 * appear.
 */
#include "platform/renderer.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "support/terminal_model.h"

namespace twk {
namespace {

using test::TerminalModel;

// A frame with every code and every attribute somewhere on it.
Frame Busy() {
  // Neighbouring cells differ by 7 in attribute, modulo 256, so no two in a row share a colour and
  // the frame is costly to draw. Since 7 and 256 have no common factor, the attribute also runs
  // through all 256 values: cell 1 gets 7, cell 36 gets 252 and cell 37 wraps to 3.
  Frame f;
  for (int i = 0; i < kScreenRows * kScreenCols; ++i) {
    f.cells[i].ch = static_cast<std::uint8_t>(i % 256);
    f.cells[i].attr = static_cast<std::uint8_t>((i * 7) % 256);
  }
  return f;
}

Frame Filled(std::uint8_t attr) {
  Frame f;
  for (Cell& c : f.cells) c = {32, attr};
  return f;
}

// Output must go through Show once a test relies on the model: bytes rendered but not fed would
// leave the renderer ahead of the model, and later differences would land on stale cells.
struct Screen {
  Screen(int rows, int cols, bool utf8 = true, bool trueColor = false)
      : renderer(utf8, trueColor), model(rows, cols) {
    renderer.SetSize(rows, cols);
  }
  std::string Show(const Frame& f) {
    std::string bytes = renderer.Render(f);
    model.Feed(bytes);
    return bytes;
  }
  Renderer renderer;
  TerminalModel model;
};

// Every cell of the frame stands on the model at (top + row, left + col).
void ExpectShows(const TerminalModel& m, const Frame& f, int top, int left, bool utf8 = true) {
  // Rows and columns count from 1 here, as terminal positions do, so an offset of 0,0 means that
  // the frame starts in the top left corner.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell& cell = f.at(row, col);
      const test::ModelCell& shown = m.at(top + row, left + col);
      std::string glyph =
          utf8 ? std::string(Cp437Utf8(cell.ch)) : std::string(1, Cp437Ascii(cell.ch));
      ASSERT_EQ(glyph, shown.glyph) << row << "," << col;
      // An attribute holds the foreground in its low four bits, the background in the next three
      // and blink in the top one. For 0x4E that gives foreground 14, background 4 and no blink.
      ASSERT_EQ(cell.attr & 15, shown.fg) << row << "," << col;
      ASSERT_EQ((cell.attr >> 4) & 7, shown.bg) << row << "," << col;
      ASSERT_EQ((cell.attr & 128) != 0, shown.blink) << row << "," << col;
    }
  }
}

TEST(RendererTest, FullFrameInBothColourModesAndBothGlyphSets) {
  struct Case {
    bool utf8, trueColor;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "utf8 " << c.utf8 << " trueColor " << c.trueColor);
    Screen s(25, 80, c.utf8, c.trueColor);
    Frame f = Busy();
    std::string bytes = s.Show(f);
    ExpectShows(s.model, f, 0, 0, c.utf8);
    EXPECT_TRUE(s.model.leaks.empty()) << s.model.leaks.front();
    EXPECT_EQ(0, s.model.syncDepth);
    EXPECT_EQ(0, s.model.bells);  // code 7 in a cell is a glyph, not the bell
    if (!c.utf8) {
      // The cast is needed where char is signed: a byte such as 0xE2 would otherwise be negative
      // and pass as less than 0x80.
      for (char b : bytes) ASSERT_LT(static_cast<unsigned char>(b), 0x80);
    }
    EXPECT_EQ(c.trueColor, bytes.find("38;2;") != std::string::npos);
  }
}

TEST(RendererTest, CellDataNeverReachesTheTerminalAsControls) {
  Screen s(25, 80);
  Frame f = Filled(0x07);
  const char evil[] = "\x1b]0;owned\x07\x1b[2J\r\n\x08\x9b\x85\x7f";
  // The codes are laid along row 3 from column 1, so the escape code 27 falls on 3,1, where its
  // left arrow glyph is expected below. The loop stops at the literal's closing zero.
  for (int i = 0; evil[i]; ++i) f.at(3, 1 + i).ch = static_cast<std::uint8_t>(evil[i]);
  std::string bytes = s.Show(f);
  EXPECT_TRUE(s.model.leaks.empty());
  EXPECT_EQ("\u2190", s.model.at(3, 1).glyph);
  EXPECT_EQ(0, s.model.bells);
  EXPECT_EQ(std::string::npos, bytes.find("\x1b]"));
}

TEST(RendererTest, SameFrameAgainWritesNothingAndOneCellChangeIsSmall) {
  Screen s(25, 80, true, true);
  Frame f = Busy();
  std::size_t full = s.Show(f).size();
  EXPECT_EQ("", s.Show(f));
  f.at(12, 40) = {'X', 0x1E};
  std::string one = s.Show(f);
  EXPECT_LT(one.size(), 70u);
  ExpectShows(s.model, f, 0, 0);
  // A one-colour frame costs a glyph per cell plus one colour change and the frame's wrapping.
  Screen plain(25, 80, true, true);
  std::size_t bytes = plain.Show(Filled(0x4E)).size();
  // The limit is 2600 bytes for 2000 cells, which leaves 600 for everything other than the blanks
  // themselves.
  EXPECT_LT(bytes, 2000u * 13 / 10);
  EXPECT_GT(full, bytes);
}

TEST(RendererTest, ColourCodesOnlyWhereTheAttributeChanges) {
  Screen s(25, 80);
  Frame f = Filled(0x4E);
  for (int col = 10; col < 20; ++col) f.at(5, col).attr = 0x1F;
  std::string bytes = s.Show(f);
  // One change into blue, one back to red, plus the first.
  std::size_t sgr = 0;
  // Each colour sequence ends in 'm'. Counting that letter works only because every cell holds
  // code 32, so no glyph can add one of its own.
  for (std::size_t p = bytes.find('m'); p != std::string::npos; p = bytes.find('m', p + 1)) ++sgr;
  EXPECT_EQ(3u, sgr);
  ExpectShows(s.model, f, 0, 0);
}

TEST(RendererTest, CentredInALargerTerminalWithTheBorderColourInTheMargin) {
  // The offsets are half the spare space, rounded down. For 30x100 that is (30 - 25) / 2 = 2 and
  // (100 - 80) / 2 = 10; for 26x81 both are 0, so the one spare row lies at the bottom and the one
  // spare column at the right.
  struct Case {
    int rows, cols, top, left;
    bool trueColor;
  } cases[] = {{30, 100, 2, 10, true}, {30, 100, 2, 10, false}, {26, 81, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " trueColor " << c.trueColor);
    Screen s(c.rows, c.cols, true, c.trueColor);
    Frame f = Busy();
    f.border = 4;
    s.Show(f);
    ExpectShows(s.model, f, c.top, c.left);
    auto expectMargin = [&](int colour) {
      for (int row = 1; row <= c.rows; ++row) {
        for (int col = 1; col <= c.cols; ++col) {
          // With offsets 2 and 10 the grid covers rows 3 to 27 and columns 11 to 90; the rest is
          // margin.
          bool inGrid = row > c.top && row <= c.top + 25 && col > c.left && col <= c.left + 80;
          if (inGrid) continue;
          ASSERT_EQ(colour, s.model.at(row, col).bg) << row << "," << col;
          ASSERT_EQ(" ", s.model.at(row, col).glyph) << row << "," << col;
        }
      }
    };
    expectMargin(4);
    // A new border colour (a bright one too) repaints the margin alone.
    f.border = 9;
    std::string bytes = s.Show(f);
    expectMargin(9);
    ExpectShows(s.model, f, c.top, c.left);
    EXPECT_LT(bytes.size(), 1000u);  // a repaint of the grid would be over 2000
    EXPECT_TRUE(s.model.leaks.empty());
  }
}

TEST(RendererTest, TooSmallShowsTheNoticeAndRepaintsWhenLargeEnough) {
  Screen small(20, 60);
  Frame f = Busy();
  small.Show(f);
  EXPECT_EQ(std::string(kTooSmallNotice), small.model.Text(1, 1, 37));
  EXPECT_FALSE(small.model.cursorVisible);
  EXPECT_EQ("", small.Show(f));  // nothing more while it stays too small
  EXPECT_TRUE(small.model.leaks.empty());

  Screen tiny(5, 10);
  tiny.Show(f);
  // The notice is cut at the terminal's width, here ten columns, and does not wrap.
  EXPECT_EQ("Please enl", tiny.model.Text(1, 1, 10));

  // Growing to 80x25: the whole frame comes back.
  Screen s(25, 80);
  // One row short is already too small. Only the renderer is told so; the model keeps its 25 rows,
  // which the second frame then has to fill completely.
  s.renderer.SetSize(24, 80);
  s.Show(f);
  s.renderer.SetSize(25, 80);
  s.Show(f);
  ExpectShows(s.model, f, 0, 0);
}

TEST(RendererTest, CursorShapesAndPosition) {
  Screen s(25, 80);
  Frame f = Filled(0x0E);
  s.Show(f);
  EXPECT_FALSE(s.model.cursorVisible);
  f.cursor = CursorShape::kUnderline;
  f.cursorRow = 10, f.cursorCol = 33;
  s.Show(f);
  EXPECT_TRUE(s.model.cursorVisible);
  EXPECT_EQ(3, s.model.cursorStyle);  // underline
  EXPECT_EQ(10, s.model.cursorRow);
  EXPECT_EQ(33, s.model.cursorCol);
  f.cursor = CursorShape::kBlock;
  f.at(10, 33).ch = 'A';  // the typed character moves the terminal's cursor; it must come back
  f.cursorCol = 34;
  s.Show(f);
  EXPECT_EQ(1, s.model.cursorStyle);  // block
  EXPECT_EQ(34, s.model.cursorCol);
  EXPECT_EQ("A", s.model.at(10, 33).glyph);
  f.cursor = CursorShape::kHidden;
  s.Show(f);
  EXPECT_FALSE(s.model.cursorVisible);
}

TEST(RendererTest, LinuxConsoleCursorShapesNeverSetItsKeyboardLights) {
  Renderer r(true, false, true);
  Frame f = Filled(0x0E);
  // The first frame is drawn and dropped so that the two later results hold what the cursor change
  // alone needs.
  r.Render(f);
  f.cursor = CursorShape::kUnderline;
  std::string underline = r.Render(f);
  f.cursor = CursorShape::kBlock;
  std::string block = r.Render(f);
  EXPECT_NE(std::string::npos, underline.find("\x1b[?2c"));
  EXPECT_NE(std::string::npos, block.find("\x1b[?4c"));  // the lower half, the PC's block
  // A cursor style sequence elsewhere ends in a space and 'q', but the Linux console takes a final
  // 'q' as the command for its keyboard lights.
  EXPECT_EQ(std::string::npos, (underline + block).find(" q"));
}

TEST(RendererTest, InvalidateRepaintsEverything) {
  Screen s(25, 80);
  Frame f = Busy();
  s.Show(f);
  s.model = TerminalModel(25, 80);  // the terminal lost its contents
  // Without this call the unchanged frame would produce no bytes, and the new, blank model would
  // stay blank.
  s.renderer.Invalidate();
  s.Show(f);
  ExpectShows(s.model, f, 0, 0);
}

}  // namespace
}  // namespace twk
