#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "platform/terminal/terminfo.h"
#include "platform/text/cp437.h"
#include "support/terminal_model.h"

namespace twk {
namespace {

using test::TerminalModel;

// A frame with every code and every attribute somewhere on it.
Frame Busy() {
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

// Terminals as their terminfo entries on this system describe them, and one with no entry.
struct Terminal {
  std::string name;
  TerminalCapabilities caps;
};
std::vector<Terminal> ReadTerminals() {
  std::vector<Terminal> terminals{{"no entry", {}}};
  for (const char* name :
       {"xterm-256color", "tmux-256color", "screen-256color", "st-256color", "alacritty",
        "vte-256color", "xterm-kitty", "linux", "rxvt-unicode-256color"}) {
    terminals.push_back({name, ReadTerminfo(name)});
  }
  // TERM naming xterm inside tmux, which repeats one-byte characters only.
  Terminal inTmux{"xterm-256color in tmux", ReadTerminfo("xterm-256color")};
  inTmux.caps.repeatsAnyGlyph = false;
  terminals.push_back(inTmux);
  return terminals;
}
const std::vector<Terminal>& Terminals() {
  static const std::vector<Terminal> terminals = ReadTerminals();
  return terminals;
}
const Terminal& Named(std::string_view name) {
  for (const Terminal& t : Terminals()) {
    if (t.name == name) return t;
  }
  ADD_FAILURE() << "no terminal " << name;
  return Terminals().front();
}

TEST(RendererTest, TheTerminfoEntriesAreThere) {
  for (const Terminal& t : Terminals()) {
    EXPECT_EQ(t.name != "no entry", t.caps.known) << t.name;
  }
}

struct Screen {
  Screen(int rows, int cols, bool utf8 = true, bool trueColor = false,
         const TerminalCapabilities& caps = {})
      : renderer({.utf8 = utf8, .trueColor = trueColor, .capabilities = caps}),
        model(rows, cols, caps.backgroundErase, caps.repeatsAnyGlyph) {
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
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell& cell = f.at(row, col);
      const test::ModelCell& shown = m.at(top + row, left + col);
      std::string glyph =
          utf8 ? std::string(Cp437Utf8(cell.ch)) : std::string(1, Cp437Ascii(cell.ch));
      ASSERT_EQ(glyph, shown.glyph) << row << "," << col;
      ASSERT_EQ(cell.attr & 15, shown.fg) << row << "," << col;
      ASSERT_EQ((cell.attr >> 4) & 7, shown.bg) << row << "," << col;
      ASSERT_EQ((cell.attr & 128) != 0, shown.blink) << row << "," << col;
    }
  }
}

TEST(RendererTest, FullFrameInBothColourModesAndBothGlyphSets) {
  struct Case {
    bool utf8, trueColor;
    const Terminal& terminal;
  } cases[] = {{true, true, Named("no entry")},       {true, false, Named("no entry")},
               {false, true, Named("no entry")},      {false, false, Named("no entry")},
               {true, true, Named("xterm-256color")}, {false, false, Named("xterm-256color")},
               {true, false, Named("xterm-kitty")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "utf8 " << c.utf8 << " trueColor " << c.trueColor << " " << c.terminal.name);
    Screen s(25, 80, c.utf8, c.trueColor, c.terminal.caps);
    Frame f = Busy();
    std::string bytes = s.Show(f);
    ExpectShows(s.model, f, 0, 0, c.utf8);
    EXPECT_TRUE(s.model.leaks.empty()) << s.model.leaks.front();
    EXPECT_EQ(0, s.model.syncDepth);
    EXPECT_EQ(0, s.model.bells);  // code 7 in a cell is a glyph, not the bell
    if (!c.utf8) {
      for (char b : bytes) ASSERT_LT(static_cast<unsigned char>(b), 0x80);
    }
    EXPECT_EQ(c.trueColor, bytes.find("38;2;") != std::string::npos);
  }
}

TEST(RendererTest, CellDataNeverReachesTheTerminalAsControls) {
  Screen s(25, 80);
  Frame f = Filled(0x07);
  const char evil[] = "\x1b]0;owned\x07\x1b[2J\r\n\x08\x9b\x85\x7f";
  for (int i = 0; evil[i]; ++i) f.at(3, 1 + i).ch = static_cast<std::uint8_t>(evil[i]);
  std::string bytes = s.Show(f);
  EXPECT_TRUE(s.model.leaks.empty());
  ExpectShows(s.model, f, 0, 0);  // a line end or backspace that got through moves the rest
  EXPECT_EQ("\u2190", s.model.at(3, 1).glyph);
  EXPECT_EQ(0, s.model.bells);
  EXPECT_EQ(std::string::npos, bytes.find("\x1b]"));
}

TEST(RendererTest, SameFrameAgainWritesNothingAndOneCellChangeIsSmall) {
  for (const Terminal& t : Terminals()) {
    SCOPED_TRACE(t.name);
    Screen s(25, 80, true, true, t.caps);
    Frame f = Busy();
    std::size_t full = s.Show(f).size();
    EXPECT_EQ("", s.Show(f));
    f.at(12, 40) = {'X', 0x1E};
    std::string one = s.Show(f);
    EXPECT_LT(one.size(), 70u);
    EXPECT_EQ(0, s.model.syncDepth);
    ExpectShows(s.model, f, 0, 0);
    // A one-colour frame costs at most a glyph per cell plus one colour change.
    Screen plain(25, 80, true, true, t.caps);
    std::size_t bytes = plain.Show(Filled(0x4E)).size();
    EXPECT_LT(bytes, 2000u * 13 / 10);
    EXPECT_GT(full, bytes);
    ExpectShows(plain.model, Filled(0x4E), 0, 0);
  }
}

TEST(RendererTest, ColourCodesOnlyWhereTheAttributeChanges) {
  Screen s(25, 80);
  Frame f = Filled(0x4E);
  for (int col = 10; col < 20; ++col) f.at(5, col).attr = 0x1F;
  std::string bytes = s.Show(f);
  // One change into blue, one back to red, plus the first.
  std::size_t sgr = 0;
  for (std::size_t p = bytes.find('m'); p != std::string::npos; p = bytes.find('m', p + 1)) ++sgr;
  EXPECT_EQ(3u, sgr);
  // The first from colours unknown: a reset, which also ends what another program left set.
  EXPECT_NE(std::string::npos, bytes.find("\x1b[0;93;41m"));
  ExpectShows(s.model, f, 0, 0);
}

TEST(RendererTest, CentredInALargerTerminalWithTheBorderColourInTheMargin) {
  struct Case {
    int rows, cols, top, left;
    bool trueColor;
    const Terminal& terminal;
  } cases[] = {{30, 100, 2, 10, true, Named("xterm-256color")},
               {30, 100, 2, 10, false, Named("xterm-256color")},
               {26, 81, 0, 0, false, Named("xterm-256color")},
               {30, 100, 2, 10, true, Named("no entry")},
               {30, 100, 2, 10, false, Named("rxvt-unicode-256color")},
               {26, 81, 0, 0, false, Named("xterm-kitty")},
               {30, 100, 2, 10, true, Named("tmux-256color")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " trueColor " << c.trueColor
                                    << " " << c.terminal.name);
    Screen s(c.rows, c.cols, true, c.trueColor, c.terminal.caps);
    Frame f = Busy();
    f.border = 4;
    s.Show(f);
    ExpectShows(s.model, f, c.top, c.left);
    auto expectMargin = [&](int colour) {
      for (int row = 1; row <= c.rows; ++row) {
        for (int col = 1; col <= c.cols; ++col) {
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
    // A repaint of the grid would be over 2000; the margin has 1000 cells at 30x100.
    EXPECT_LT(bytes.size(), c.terminal.caps.backgroundErase ? 1000u : 1500u);
    EXPECT_TRUE(s.model.leaks.empty());
  }
}

// The notice names both sizes and what to do, wrapped at word boundaries.
TEST(RendererTest, TooSmallNoticeWrapsAtWords) {
  using Lines = std::vector<std::string>;
  const struct {
    int rows, cols;
    Lines lines;
  } kCases[] = {
      {24,
       80,
       {"The terminal is 80x24; TALLYWICK needs 80x25. Please enlarge the window, or",
        "press Ctrl+C to quit."}},
      {24,
       40,
       {"The terminal is 40x24; TALLYWICK needs", "80x25. Please enlarge the window, or",
        "press Ctrl+C to quit."}},
      {20,
       20,
       {"The terminal is", "20x20; TALLYWICK", "needs 80x25. Please", "enlarge the window,",
        "or press Ctrl+C to", "quit."}},
      {3, 20, {"The terminal is", "20x3; TALLYWICK", "needs 80x25. Please"}},
      {10,
       6,
       {"The", "termin", "al is", "6x10;", "TALLYW", "ICK", "needs", "80x25.", "Please", "enlarg"}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TooSmallNotice(c.rows, c.cols), c.lines) << c.rows << "x" << c.cols;
  }
}

TEST(RendererTest, TooSmallShowsTheNoticeAndRepaintsWhenLargeEnough) {
  Screen small(20, 60);
  Frame f = Busy();
  small.Show(f);
  EXPECT_EQ("The terminal is 60x20; TALLYWICK needs 80x25. Please enlarge",
            small.model.Text(1, 1, 60));
  EXPECT_EQ("the window, or press Ctrl+C to quit.", small.model.Text(2, 1, 36));
  EXPECT_FALSE(small.model.cursorVisible);
  EXPECT_EQ("", small.Show(f));  // nothing more while it stays too small
  EXPECT_TRUE(small.model.leaks.empty());

  // Growing to 80x25: the whole frame comes back.
  Screen s(25, 80);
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
  Renderer r({.consoleCursor = true});
  Frame f = Filled(0x0E);
  r.Render(f);
  f.cursor = CursorShape::kUnderline;
  std::string underline = r.Render(f);
  f.cursor = CursorShape::kBlock;
  std::string block = r.Render(f);
  EXPECT_NE(std::string::npos, underline.find("\x1b[?2c"));
  EXPECT_NE(std::string::npos, block.find("\x1b[?4c"));  // the lower half, the PC's block
  EXPECT_EQ(std::string::npos, (underline + block).find(" q"));
}

// A yellow-on-red double-line box holding a line of text on a screen of `outside` blanks.
Frame Boxed(std::uint8_t outside) {
  Frame f = Filled(outside);
  for (int row = 5; row <= 19; ++row) {
    for (int col = 12; col <= 67; ++col) f.at(row, col) = {32, 0x4E};
  }
  for (int col = 13; col <= 66; ++col) f.at(5, col).ch = f.at(19, col).ch = 205;
  for (int row = 6; row <= 18; ++row) f.at(row, 12).ch = f.at(row, 67).ch = 186;
  f.at(5, 12).ch = 201, f.at(5, 67).ch = 187, f.at(19, 12).ch = 200, f.at(19, 67).ch = 188;
  const char text[] = "Keeps a private register of credit cards";
  for (int i = 0; text[i]; ++i) f.at(10, 20 + i).ch = static_cast<std::uint8_t>(text[i]);
  f.border = outside >> 4;
  return f;
}

// The box on red, as the title shows it.
Frame Title() {
  return Boxed(0x44);
}

// The box on black, as the main menu shows it.
Frame Menu() {
  return Boxed(0x0E);
}

TEST(RendererTest, FullRepaintErasesAndRepeatsWhereTheTerminalCan) {
  struct Case {
    const Terminal& terminal;
    std::size_t most;  // bytes in 24-bit colour; every cell written takes about 2900
  } cases[] = {{Named("no entry"), 3000},
               {Named("xterm-256color"), 750},
               {Named("rxvt-unicode-256color"), 900},
               {Named("xterm-kitty"), 1500},
               {Named("tmux-256color"), 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal.name);
    Screen s(25, 80, true, true, c.terminal.caps);
    std::string bytes = s.Show(Title());
    ExpectShows(s.model, Title(), 0, 0);
    EXPECT_TRUE(s.model.leaks.empty()) << s.model.leaks.front();
    EXPECT_LE(bytes.size(), c.most);
    // Every blank that erasing took care of still stands in the frame's colours.
    EXPECT_EQ(c.terminal.caps.backgroundErase, !s.model.at(1, 1).written);
  }
}

TEST(RendererTest, OnlyFramesOfSeveralRunsAreSynchronized) {
  for (const Terminal& t : Terminals()) {
    SCOPED_TRACE(t.name);
    Screen s(25, 80, true, true, t.caps);
    Frame f = Title();
    f.cursor = CursorShape::kUnderline;
    f.cursorRow = 12, f.cursorCol = 20;
    EXPECT_EQ(0u, s.Show(f).find("\x1b[?2026h"));  // a whole screen
    // Typing: the first character sets its colours, the next ones are their glyph alone.
    const std::string typed = "Ab\xe9";
    for (std::size_t i = 0; i < typed.size(); ++i) {
      f.at(12, 20 + static_cast<int>(i)) = {static_cast<std::uint8_t>(typed[i]), 0x4F};
      ++f.cursorCol;
      std::string bytes = s.Show(f);
      if (i == 0) {
        EXPECT_EQ("\x1b[38;2;255;255;255mA", bytes);
      } else {
        EXPECT_EQ(std::string(Cp437Utf8(static_cast<std::uint8_t>(typed[i]))), bytes);
      }
    }
    // Deleting the last one: a blank written and the cursor put back.
    f.at(12, 22) = {32, 0x4F};
    --f.cursorCol;
    EXPECT_EQ("\b \b", s.Show(f));
    // Two places at once.
    f.at(3, 5).ch = 'x';
    f.at(20, 70).ch = 'y';
    std::string two = s.Show(f);
    EXPECT_EQ(0u, two.find("\x1b[?2026h"));
    EXPECT_EQ(0, s.model.syncDepth);
    ExpectShows(s.model, f, 0, 0);
    EXPECT_EQ(22, s.model.cursorCol);
  }
}

// A repaint clears in the colour that saves most: the menu's black, whose cells around the box
// then need nothing, not the red of the box, which would leave every row to erase its black
// sides again. In a larger terminal the margin takes the border colour whatever the clear's.
// A change of most of the screen (from the title) is drawn so too.
TEST(RendererTest, RepaintClearsInTheColourThatSavesMost) {
  struct Case {
    const char* terminal;
    int rows, cols, border;
    std::size_t most;  // bytes in 16 colours; cleared in the box's red it takes over 1000
  } cases[] = {
      {"xterm-256color", 25, 80, 0, 420},
      {"rxvt-unicode-256color", 25, 80, 0, 800},
      {"linux", 25, 80, 0, 800},
      {"vte-256color", 25, 80, 0, 420},
      {"xterm-256color", 30, 100, 0, 420},
      {"xterm-256color", 30, 100, 1, 860},
      {"rxvt-unicode-256color", 30, 100, 9, 1250},
  };
  for (const Case& c : cases) {
    for (bool fromTitle : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.terminal << " " << c.rows << "x" << c.cols << " border "
                                      << c.border << (fromTitle ? " from the title" : ""));
      const Terminal& t = Named(c.terminal);
      Screen s(c.rows, c.cols, true, false, t.caps);
      Frame f = Menu();
      f.border = c.border;
      if (fromTitle) {
        Frame title = Title();
        title.border = c.border;
        s.Show(title);
      }
      int top = (c.rows - 25) / 2, left = (c.cols - 80) / 2;
      std::string bytes = s.Show(f);
      ExpectShows(s.model, f, top, left);
      EXPECT_TRUE(s.model.leaks.empty()) << s.model.leaks.front();
      EXPECT_LE(bytes.size(), c.most);
      EXPECT_FALSE(s.model.at(top + 1, left + 1).written);  // erased by the clear, in black
      for (int row = 1; row <= c.rows; ++row) {
        for (int col = 1; col <= c.cols; ++col) {
          bool inGrid = row > top && row <= top + 25 && col > left && col <= left + 80;
          if (inGrid) continue;
          ASSERT_EQ(c.border, s.model.at(row, col).bg) << row << "," << col;
        }
      }
    }
  }
}

// The cursor goes on to the next rows by carriage return and line feeds where that is
// shorter, from the last column too, where a terminal with autowrap has the wrap pending.
TEST(RendererTest, RowsStartByCarriageReturnAndLineFeed) {
  for (const char* terminal : {"xterm-256color", "tmux-256color"}) {
    for (bool autowrap : {false, true}) {
      SCOPED_TRACE(testing::Message() << terminal << " autowrap " << autowrap);
      Screen s(25, 80, true, false, Named(terminal).caps);
      s.model.autowrap = autowrap;
      Frame f = Filled(0x07);
      s.Show(f);
      f.at(7, 79).ch = 'x', f.at(7, 80).ch = 'y', f.at(8, 1).ch = 'z', f.at(10, 2).ch = 'w';
      EXPECT_EQ("\x1b[?2026h\x1b[7;79Hxy\r\nz\r\n\n\x1b[Cw\x1b[?2026l", s.Show(f));
      ExpectShows(s.model, f, 0, 0);
      EXPECT_TRUE(s.model.leaks.empty()) << s.model.leaks.front();
    }
  }
}

// A run of one glyph is sent once and repeated where the terminal repeats it: a box line too
// where the terminal repeats UTF-8 characters, ASCII only in tmux, nothing where it cannot.
TEST(RendererTest, RunsOfOneGlyphAreRepeatedWhereTheTerminalCan) {
  const struct {
    const char* terminal;
    bool boxLine, dashes;
  } kCases[] = {
      {"xterm-256color", true, true},
      {"xterm-256color in tmux", false, true},
      {"alacritty", true, true},
      {"rxvt-unicode-256color", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.terminal);
    Screen s(25, 80, true, false, Named(c.terminal).caps);
    Frame f = Filled(0x07);
    for (int col = 11; col <= 50; ++col) f.at(3, col).ch = 205, f.at(4, col).ch = '-';
    std::string bytes = s.Show(f);
    ExpectShows(s.model, f, 0, 0);
    EXPECT_TRUE(s.model.leaks.empty()) << s.model.leaks.front();
    EXPECT_EQ(c.boxLine, bytes.find("\u2550\x1b[39b") != std::string::npos);
    EXPECT_EQ(c.dashes, bytes.find("-\x1b[39b") != std::string::npos);
  }
}

// Random edits of the kinds screens make (boxes, lines of text, runs of one character, cleared
// rows, a new border colour), each frame replayed and compared cell for cell.
TEST(RendererTest, RandomFramesReplayCellForCell) {
  for (const Terminal& t : Terminals()) {
    for (auto [rows, cols] : {std::pair{25, 80}, std::pair{30, 100}}) {
      for (bool trueColor : {true, false}) {
        // The program turns autowrap off; the bytes must not need it either way.
        const bool autowrap = trueColor;
        SCOPED_TRACE(testing::Message() << t.name << " " << rows << "x" << cols << " trueColor "
                                        << trueColor << " autowrap " << autowrap);
        std::mt19937 rng(7);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        Screen s(rows, cols, true, trueColor, t.caps);
        s.model.autowrap = autowrap;
        Frame f = Title();
        int top = (rows - 25) / 2, left = (cols - 80) / 2;
        for (int step = 0; step < 150; ++step) {
          int edits = pick(1, 4);
          for (int e = 0; e < edits; ++e) {
            auto attr = static_cast<std::uint8_t>(pick(0, 255));
            int row = pick(1, 25), col = pick(1, 80);
            switch (pick(0, 5)) {
              case 0:  // a box of blanks
                for (int r = row; r <= std::min(25, row + pick(0, 8)); ++r) {
                  for (int c = col; c <= std::min(80, col + pick(0, 30)); ++c)
                    f.at(r, c) = {32, attr};
                }
                break;
              case 1:  // text
                for (int c = col; c <= std::min(80, col + pick(0, 20)); ++c) {
                  f.at(row, c) = {static_cast<std::uint8_t>(pick(0, 255)), attr};
                }
                break;
              case 2:  // a line of one character to the end of the row
                for (int c = col; c <= 80; ++c) f.at(row, c) = {205, attr};
                break;
              case 3:  // a blank rest of the row
                for (int c = col; c <= 80; ++c) f.at(row, c) = {32, attr};
                break;
              case 4:
                f.border = pick(0, 15);
                break;
              case 5:  // a new screen
                for (Cell& cell : f.cells) cell = {32, attr};
                break;
            }
          }
          if (step % 50 == 49) s.renderer.Invalidate();
          s.Show(f);
          ASSERT_NO_FATAL_FAILURE(ExpectShows(s.model, f, top, left)) << "step " << step;
          ASSERT_TRUE(s.model.leaks.empty()) << s.model.leaks.front() << " step " << step;
          ASSERT_EQ(0, s.model.syncDepth);
          if (top > 0) {
            ASSERT_EQ(f.border & 15, s.model.at(1, 1).bg) << "step " << step;
          }
        }
      }
    }
  }
}

TEST(RendererTest, InvalidateRepaintsEverything) {
  Screen s(25, 80);
  Frame f = Busy();
  s.Show(f);
  s.model = TerminalModel(25, 80);  // the terminal lost its contents
  s.renderer.Invalidate();
  s.Show(f);
  ExpectShows(s.model, f, 0, 0);
}

}  // namespace
}  // namespace twk
