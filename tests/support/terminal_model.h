#pragma once
// A small terminal that understands the bytes the renderer sends (cursor moves, carriage
// return, line feed and backspace, erases, repeats, colours, modes, cursor shapes, UTF-8 text)
// and keeps the resulting cells, so tests can check what a real terminal would show. Any other
// control byte is recorded as a leak, and so is a repeat that does not follow a character at
// once (or, on a terminal that repeats one-byte characters only, an ASCII one).
//
// It is the terminal of the unit tests and the fuzzers, in process and strict: what the
// renderer may not send fails the test. tools/vtscreen.py is the other one, on purpose: it
// replays whole sessions on a pseudo-terminal for the end-to-end tests, the benchmarks and the
// screenshots (the shell's output, scrolling, resizes, 256 and direct colours) and takes what
// any terminal takes. Neither can do the other's job without losing its own, so each job has
// one model. Its palette is written out apart from the renderer's, so that a test does not take
// its answer from the code it checks.

#include <string>
#include <string_view>
#include <vector>

namespace twk::test {

struct ModelCell {
  std::string glyph = " ";  // UTF-8 of one character
  int fg = -1;              // PC colour 0-15, -1 default
  int bg = -1;
  bool blink = false;
  bool written = false;  // set by text, cleared by erases

  bool operator==(const ModelCell&) const = default;
};

class TerminalModel {
 public:
  // `backgroundErase`: erasing fills with the current colours, as terminals with bce do;
  // otherwise with the default ones. `repeatsAnyGlyph`: a repeat repeats a UTF-8 character
  // too; otherwise ASCII ones only, as tmux.
  TerminalModel(int rows, int cols, bool backgroundErase = true, bool repeatsAnyGlyph = true);

  // Interprets `bytes` as the terminal would.
  void Feed(std::string_view bytes);

  // Cell at row, col counted from 1.
  const ModelCell& at(int row, int col) const { return cells_[(row - 1) * cols_ + (col - 1)]; }
  // Glyphs of columns from..to of a row, joined.
  std::string Text(int row, int from, int to) const;

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int cursorRow = 1, cursorCol = 1;
  bool cursorVisible = true;
  int cursorStyle = 0;  // the DECSCUSR number last set
  // Autowrap (mode 7): a character written in the last column leaves the wrap pending, and the
  // next one goes to the start of the next line (scrolling at the bottom). Off, the last column
  // is written over.
  bool autowrap = true;
  bool alternateScreen = false;
  int bells = 0;
  int syncDepth = 0;               // synchronized-update begin minus end
  std::vector<std::string> leaks;  // control bytes and sequences it does not know

 private:
  void Sequence(std::string_view params, std::string_view intermediates, char final);
  void Sgr(std::string_view params);
  void Erase(int row, int from, int to);
  void Put(std::string glyph);
  void LineFeed();

  int rows_, cols_;
  bool backgroundErase_;
  bool repeatsAnyGlyph_;
  bool wrapPending_ = false;
  std::vector<ModelCell> cells_;
  std::string last_;  // the character just written, which a repeat repeats
  int fg_ = -1, bg_ = -1;
  bool blink_ = false;
  std::string pending_;  // an incomplete sequence or character carried to the next Feed
};

}  // namespace twk::test
