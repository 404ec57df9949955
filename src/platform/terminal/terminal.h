#pragma once
// The host terminal: raw mode, the alternate screen, the signal handlers, and the display and
// keyboard that draw on it and read from it. Each file descriptor is handled on its own: a
// stdin that is not a terminal gets no terminal settings and its end is a hang-up; a stdout that
// is not a terminal gets frames for a fixed 80x25, no alternate screen, no size query and no
// restore.

#include "platform/host_room.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/terminal/terminfo.h"

namespace twk {

class TerminalDisplay;
class TerminalKeyboard;

// How frames are written and what the terminal is asked; taken from the environment by
// Open(inFd, outFd).
struct TerminalOptions {
  bool utf8 = true;        // glyphs as Unicode (else ASCII stand-ins)
  bool trueColor = false;  // PC palette in 24-bit colour (else the 16 ANSI colours)
  bool askColour = false;  // without trueColor: ask the terminal whether it shows direct colour
  bool xtermKeys = false;  // have xterm report Ctrl+Enter and the like, and Alt as Esc
  bool kittyKeys = false;  // have kitty report keys in its keyboard protocol
  bool lineFeedIsEnter = false;       // a line feed is Enter (alacritty's keypad Enter), not Ctrl+J
  bool linuxConsole = false;          // cursor shapes as the Linux console sets them
  TerminalCapabilities capabilities;  // erase and repeat sequences the frames may use
  // UTF-8 when the first of LC_ALL, LC_CTYPE, LANG that is set names UTF-8; the capabilities of
  // TERM's terminfo entry (inside tmux, repeats of one-byte characters only). 24-bit colour when
  // COLORTERM is truecolor or 24bit, or that entry has RGB or Tc; otherwise a TERM of the xterm
  // family (xterm, xterm-kitty, VTE's) is asked. xtermKeys for xterm itself, kittyKeys for kitty,
  // lineFeedIsEnter for alacritty's own TERM.
  static TerminalOptions FromEnvironment();
};

// Why the screen cannot be shown on `outFd` to keys typed on `inFd`, as one line for stderr;
// nullopt when it can. A terminal stdout needs a TERM that can place the cursor (not unset,
// empty or dumb); a stdout that is not a terminal is refused when the keys come from a
// terminal (the screen would go into a file), and gets plain frames when they do not.
std::optional<std::string> UnusableTerminal(int inFd, int outFd);

class Terminal {
 public:
  // Takes over the terminal on `inFd` / `outFd` (raw mode, alternate screen, hidden cursor,
  // signal handlers). Only one Terminal may be open at a time. Returns nullptr only when the
  // signal self-pipe cannot be made.
  static std::unique_ptr<Terminal> Open(int inFd, int outFd);
  static std::unique_ptr<Terminal> Open(int inFd, int outFd, const TerminalOptions& options);
  // Restores the terminal (see Restore) and puts the signal handlers back.
  ~Terminal();

  // The display drawing on outFd and the keyboard reading inFd; valid while the Terminal lives.
  Display& display();
  Keyboard& keyboard();
  // True when both descriptors are terminals.
  bool interactive() const;
  // The options frames are written with: those given, with trueColor as the terminal answered.
  const TerminalOptions& options() const { return options_; }
  // Puts the terminal back as it was found (modes, cursor, normal screen). Safe to call twice;
  // its core is async-signal-safe and also runs from the fatal-signal handlers.
  void Restore();
  // Restores, then prints `lines` on the normal screen (or to the redirected stdout), each
  // byte shown as its code page 437 glyph so that no control character is sent.
  void PrintAfterRestore(const std::vector<std::string>& lines);

 private:
  Terminal() = default;

  int outFd_ = -1;
  bool inTty_ = false;
  bool outTty_ = false;
  TerminalOptions options_;
  std::unique_ptr<TerminalDisplay> display_;
  std::unique_ptr<TerminalKeyboard> keyboard_;
};

}  // namespace twk
