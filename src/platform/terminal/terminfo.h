#pragma once
// What the terminal named by TERM can do beyond the ANSI basics every supported terminal has
// (cursor position, colours, modes), read from its terminfo entry through ncurses' libtinfo.
// The entry is read once at start; nothing here writes to the terminal.

#include "platform/host_room.h"

#include <string>
#include <string_view>

namespace twk {

// A sequence that carries one decimal count, as `before` + (count + offset) + `after`.
struct CountedSequence {
  std::string before, after;
  int offset = 0;

  // False when the terminal has no such sequence.
  bool present() const { return !before.empty() || !after.empty(); }
  // The sequence for `count`, appended to `out`.
  void AppendTo(std::string& out, int count) const;

  bool operator==(const CountedSequence&) const = default;
};

struct TerminalCapabilities {
  bool known = false;          // the database has an entry for the terminal
  bool cursorAddress = false;  // cup: the cursor can be placed (dumb terminals cannot)
  bool directColour = false;   // RGB or Tc: the terminal shows 24-bit colour exactly
  // bce: erasing fills with the current background colour (else with the terminal's default).
  bool backgroundErase = false;
  std::string clearScreen;     // clear: cursor to the top-left and everything erased
  std::string eraseLine;       // el: erases from the cursor to the end of its line
  CountedSequence eraseChars;  // ech: erases `count` cells from the cursor, which stays
  CountedSequence repeatLast;  // rep after its (one-byte) character: it `count` times in all
  // rep repeats a glyph of several UTF-8 bytes too, as the terminals whose entries have it do;
  // tmux (3.3a) repeats one-byte characters only, whatever entry TERM names inside it.
  bool repeatsAnyGlyph = false;

  bool operator==(const TerminalCapabilities&) const = default;
};

// The capabilities of the terminfo entry `term`. An unknown, empty or unreadable entry gives
// none of them (the terminal is then drawn with the ANSI basics alone). Padding ($<..>) is left
// out: frames go to terminal emulators, which need none.
TerminalCapabilities ReadTerminfo(const std::string& term);

// From the expansions of a counted capability for two counts, the text around the count; an
// expansion that is not of that form gives a sequence that is not present.
CountedSequence DeriveCounted(std::string_view atFirst, int first, std::string_view atSecond,
                              int second);

}  // namespace twk
