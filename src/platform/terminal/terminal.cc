/*
 * Takes over the terminal for a full-screen program and gives it back. The environment and the
 * terminfo entry decide the options; opening then saves the terminal's modes, installs handlers,
 * switches to raw input and the program's screen, and builds a display and a keyboard joined by
 * callbacks. What must be undone at the end sits in the process-wide g_terminal, so just one
 * Terminal may be open at a time. Restoring comes before anything is printed for the user, and
 * before the handlers and the signal pipe go.
 */
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/end_request.h"
#include "platform/posix/write_all.h"
#include "platform/terminal/colour_query.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keyboard.h"
#include "platform/terminal/terminal_state.h"
#include "platform/terminal/terminfo.h"
#include "platform/text/cp437.h"

namespace twk {
namespace {

// Ends a synchronized update first, in case the program stops in the middle of a frame, then
// resets colours, cursor shape, autowrap and cursor visibility. The alternate screen is left last,
// so the earlier resets are done before the user's own screen returns.
constexpr char kLeave[] = "\x1b[?2026l\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l";
// The console gets its default cursor by CSI ? 0 c; the CSI 0 SP q of kLeave would act on its
// keyboard lights instead.
constexpr char kLeaveConsole[] = "\x1b[0m\x1b[?0c\x1b[?7h\x1b[?25h\x1b[?1049l";
// xterm sends Ctrl+Enter, Shift+Enter, Ctrl+Tab and the like as CSI 27;m;c~ (modifyOtherKeys
// 1), and Alt+key as Esc and the key (metaSendsEscape, saved and put back).
constexpr char kEnterXtermKeys[] = "\x1b[>4;1m\x1b[?1036s\x1b[?1036h";
constexpr char kLeaveXtermKeys[] = "\x1b[>4m\x1b[?1036r";
// kitty reports keys it would otherwise send ambiguously (Ctrl+Enter, Esc, Ctrl and Alt with a
// key) as CSI number;modifier u, for the alternate screen only (push, then pop).
constexpr char kEnterKittyKeys[] = "\x1b[>1u";
constexpr char kLeaveKittyKeys[] = "\x1b[<u";
// How long a terminal of the xterm family may take to answer the colour question.
constexpr int kColourAnswerMs = 250;

// How long the end waits for the terminal to take its old size again, so that the next
// program started in it (the shell's prompt, stty) sees that size.
constexpr int kSizeBackWaitMs = 500;
constexpr int kSizeBackStepMs = 10;

// Turns off line editing, echo and translation, so each key arrives at once and unchanged: Enter
// stays 13 instead of becoming 10, and Ctrl+C is byte 3 rather than a signal. With OPOST off, a
// written line feed moves down without a carriage return.
void MakeRaw(termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  // A read returns as soon as one byte is there, with no timer.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

bool NamesUtf8(std::string_view locale) {
  std::string lower;
  for (char c : locale) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A text shorter than the prefix is simply unequal, since substr stops at its end.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

TerminalOptions TerminalOptions::FromEnvironment() {
  TerminalOptions options;
  options.utf8 = false;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    // The first variable that is not empty decides, even against UTF-8: LC_ALL=C wins over
    // LANG=en_US.UTF-8, while an empty LC_ALL is passed over.
    if (value && *value) {
      options.utf8 = NamesUtf8(value);
      break;
    }
  }
  std::string colorterm = EnvironmentValue("COLORTERM");
  std::string term = EnvironmentValue("TERM");
  options.capabilities = ReadTerminfo(term);
  // tmux repeats no UTF-8 glyph, whatever entry TERM names inside it.
  if (!EnvironmentValue("TMUX").empty()) options.capabilities.repeatsAnyGlyph = false;
  options.trueColor =
      colorterm == "truecolor" || colorterm == "24bit" || options.capabilities.directColour;
  // Other terminals may print an answer they do not understand, so only these are asked.
  options.askColour = !options.trueColor && (StartsWith(term, "xterm") || StartsWith(term, "vte"));
  options.kittyKeys = StartsWith(term, "xterm-kitty");
  // "xterm-kitty" also begins with "xterm", so it is excluded here to keep one key protocol per
  // terminal.
  options.xtermKeys = StartsWith(term, "xterm") && !options.kittyKeys;
  options.linuxConsole = term == "linux" || StartsWith(term, "linux-");
  options.lineFeedIsEnter = term == "alacritty" || StartsWith(term, "alacritty-");
  return options;
}

std::optional<std::string> UnusableTerminal(int inFd, int outFd) {
  if (isatty(outFd) != 1) {
    // With neither end a terminal, the program runs on pipes and is accepted.
    if (isatty(inFd) != 1) return std::nullopt;
    return "standard output is not a terminal, and the full-screen program draws on the terminal "
           "it reads keys from; start it without redirecting its output (export writes the cards "
           "to a file or a pipe)";
  }
  std::string term = EnvironmentValue("TERM");
  if (term.empty()) {
    return "TERM is not set, so the terminal is unknown; set it to the terminal's type "
           "(e.g. TERM=xterm-256color) and start again";
  }
  TerminalCapabilities entry = ReadTerminfo(term);
  // A TERM without a known entry passes; it is refused only when an entry was found and lacks
  // cursor addressing.
  if (term == "dumb" || (entry.known && !entry.cursorAddress)) {
    return "the terminal (TERM=" + term +
           ") cannot place the cursor, which the full-screen display needs; start it in a "
           "terminal emulator or on a console";
  }
  return std::nullopt;
}

std::unique_ptr<Terminal> Terminal::Open(int inFd, int outFd) {
  return Open(inFd, outFd, TerminalOptions::FromEnvironment());
}

std::unique_ptr<Terminal> Terminal::Open(int inFd, int outFd, const TerminalOptions& chosen) {
  int signalPipe[2];
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  g_terminal.signalReader.Reset(signalPipe[0]);
  g_terminal.signalWriter.Reset(signalPipe[1]);
  PrepareEndRequest();
  std::unique_ptr<Terminal> t(new Terminal());
  t->outFd_ = outFd;
  t->inTty_ = isatty(inFd) == 1;
  t->outTty_ = isatty(outFd) == 1;
  TerminalOptions options = chosen;

  TerminalState& state = g_terminal;
  state.inFd = inFd;
  state.outFd = outFd;
  state.outTty = t->outTty_;
  state.leave = options.linuxConsole ? kLeaveConsole : kLeave;
  // Without a terminal on the output the request for kitty's keys is never written, so the decoder
  // must not expect them.
  options.kittyKeys = options.kittyKeys && t->outTty_;
  state.keysEnter = options.kittyKeys ? kEnterKittyKeys : options.xtermKeys ? kEnterXtermKeys : "";
  state.keysLeave = options.kittyKeys ? kLeaveKittyKeys : options.xtermKeys ? kLeaveXtermKeys : "";
  state.haveTermios = t->inTty_ && tcgetattr(inFd, &state.savedTermios) == 0;
  if (state.haveTermios) {
    state.rawTermios = state.savedTermios;
    MakeRaw(state.rawTermios);
  }
  state.ended = false;
  // The saved modes and leave sequences are in place before the handlers, and the handlers before
  // the first change to the terminal.
  state.InstallHandlers();
  state.restored = false;
  if (state.haveTermios) tcsetattr(inFd, TCSANOW, &state.rawTermios);
  if (t->outTty_) WriteAll(outFd, kTakeScreen);
  if (t->outTty_) WriteAll(outFd, state.keysEnter);
  state.AskForScreenSize();
  // Collects what arrives during the colour question but is not its answer; the keyboard gets it
  // below, so keys typed meanwhile are not lost.
  std::string typed;
  if (options.askColour && !options.trueColor && state.haveTermios && t->outTty_) {
    options.trueColor = AskDirectColour(inFd, outFd, kColourAnswerMs, typed);
  }
  t->options_ = options;

  t->display_ =
      std::make_unique<TerminalDisplay>(outFd, t->outTty_,
                                        RendererOptions{.utf8 = options.utf8,
                                                        .trueColor = options.trueColor,
                                                        .capabilities = options.capabilities,
                                                        .consoleCursor = options.linuxConsole});
  t->keyboard_ = std::make_unique<TerminalKeyboard>(
      inFd, state.signalReader.get(),
      KeyDecoderOptions{.utf8 = options.utf8,
                        .kittyKeys = options.kittyKeys,
                        .lineFeedIsEnter = options.lineFeedIsEnter});
  t->keyboard_->Feed(typed);
  // The callbacks keep this bare pointer, so the display must exist whenever the keyboard may call
  // them.
  TerminalDisplay* display = t->display_.get();
  t->keyboard_->OnResize([display] { display->Resize(); });
  t->keyboard_->AtNotice([display] { return display->ShowsNotice(); });
  t->keyboard_->OnForeground([display] {
    // After Restore the terminal is no longer the program's, so coming to the foreground must not
    // take it again.
    if (g_terminal.ended) return;
    g_terminal.TakeCore();
    display->Resize();
  });
  return t;
}

// The pipe is closed only after the handlers are removed, so that none is left to use a closed
// descriptor.
Terminal::~Terminal() {
  Restore();
  g_terminal.RemoveHandlers();
  g_terminal.signalReader.Reset();
  g_terminal.signalWriter.Reset();
}

Display& Terminal::display() {
  return *display_;
}

Keyboard& Terminal::keyboard() {
  return *keyboard_;
}

bool Terminal::interactive() const {
  return inTty_ && outTty_;
}

void Terminal::Restore() {
  TerminalState& state = g_terminal;
  state.ended = true;
  state.RestoreCore(true);
  // The terminal resizes its window in its own time: wait a little for it, so that what runs
  // after the program sees the old size.
  for (int waited = 0; state.sizeGivenBack && waited < kSizeBackWaitMs; waited += kSizeBackStepMs) {
    winsize now{};
    // A failed size query ends the wait too, as nothing more can be learned. Otherwise it takes at
    // most 50 steps of 10 ms.
    if (ioctl(state.outFd, TIOCGWINSZ, &now) != 0 ||
        (now.ws_row == state.oldRows && now.ws_col == state.oldCols)) {
      break;
    }
    // With no descriptors, poll is just a sleep.
    poll(nullptr, 0, kSizeBackStepMs);
  }
  state.sizeGivenBack = false;
}

void Terminal::PrintAfterRestore(const std::vector<std::string>& lines) {
  Restore();
  std::string out;
  for (const std::string& line : lines) {
    for (char c : line) out += Cp437Glyph(static_cast<std::uint8_t>(c), options_.utf8);
    out += '\n';
  }
  WriteAll(outFd_, out);
}

}  // namespace twk
