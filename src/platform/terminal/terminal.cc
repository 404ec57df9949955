#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/end_request.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"
#include "platform/terminal/colour_query.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keyboard.h"
#include "platform/terminal/terminfo.h"
#include "platform/text/cp437.h"

namespace twk {
namespace {

constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l";
constexpr char kLeave[] = "\x1b[?2026l\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l";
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

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH};
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// What the signal handlers need, kept where they can reach it without locks.
// The pipe by which a handler wakes the keyboard; its ends are read as plain ints there.
UniqueFd g_signalReader;
UniqueFd g_signalWriter;
int g_inFd = -1;
int g_outFd = -1;
bool g_haveTermios = false;
bool g_outTty = false;
const char* g_leave = kLeave;
// What asks the terminal for its fuller key reports, and what puts it back; empty for none.
const char* g_keysEnter = "";
const char* g_keysLeave = "";
termios g_savedTermios{};
termios g_rawTermios{};
std::atomic<bool> g_restored{true};
// Set once the program hands the terminal back for good: no SIGCONT takes it again.
std::atomic<bool> g_ended{true};
// A terminal smaller than the screen was asked to grow (CSI 8;rows;cols t) to g_askedRows x
// g_askedCols; g_sizeBack asks for its old size again.
bool g_sizeAsked = false;
unsigned short g_askedRows = 0, g_askedCols = 0;
unsigned short g_oldRows = 0, g_oldCols = 0;
char g_sizeBack[32] = "";
// Set when the old size has been asked for again.
bool g_sizeGivenBack = false;
// How long the end waits for the terminal to take its old size again, so that the next
// program started in it (the shell's prompt, stty) sees that size.
constexpr int kSizeBackWaitMs = 500;
constexpr int kSizeBackStepMs = 10;

// Whether this process may use the terminal now: it is in the terminal's foreground group
// (after `bg` it is not, and must leave the terminal alone). Async-signal-safe.
bool InForeground() {
  int fd = g_haveTermios ? g_inFd : g_outTty ? g_outFd : -1;
  if (fd < 0) return false;
  pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

// Async-signal-safe: one write and one tcsetattr, done at most once until TakeCore. With
// `dropInput`, keys typed but not read are discarded, so that they do not reach the shell.
// TCSANOW, not TCSAFLUSH: waiting for output to drain could hang on a stopped terminal.
void RestoreCore(bool dropInput) {
  if (g_restored.exchange(true)) return;
  // In the background the shell has the terminal and has set its modes back: only the screen
  // is put back, and only where a background write does not stop the program (no TOSTOP);
  // setting modes from there would stop it.
  const bool foreground = InForeground();
  termios modes{};
  if (!foreground && (!g_outTty || tcgetattr(g_outFd, &modes) != 0 || (modes.c_lflag & TOSTOP))) {
    return;
  }
  // Its old size back only if the request made it the size asked and nobody has changed it
  // since: a size the user chose stays.
  winsize now{};
  if (g_ended && g_sizeAsked && ioctl(g_outFd, TIOCGWINSZ, &now) == 0 &&
      now.ws_row == g_askedRows && now.ws_col == g_askedCols) {
    WriteAll(g_outFd, g_sizeBack);
    g_sizeGivenBack = true;
  }
  if (g_outTty) WriteAll(g_outFd, g_keysLeave);
  if (g_outTty) WriteAll(g_outFd, g_leave);
  if (foreground && g_haveTermios && dropInput) tcflush(g_inFd, TCIFLUSH);
  if (foreground && g_haveTermios) tcsetattr(g_inFd, TCSANOW, &g_savedTermios);
}

// Most emulators open at 80x24: a smaller terminal is asked for the screen's size (at least;
// the larger side stays), which some honour (rxvt-unicode). Records what RestoreCore needs to
// give the old size back.
void AskForScreenSize(int outFd, bool outTty) {
  g_sizeAsked = false;
  winsize size{};
  if (!outTty || ioctl(outFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return;
  }
  if (size.ws_row >= 25 && size.ws_col >= 80) return;
  g_askedRows = std::max<unsigned short>(size.ws_row, 25);
  g_askedCols = std::max<unsigned short>(size.ws_col, 80);
  char ask[32];
  std::snprintf(ask, sizeof ask, "\x1b[8;%u;%ut", g_askedRows, g_askedCols);
  std::snprintf(g_sizeBack, sizeof g_sizeBack, "\x1b[8;%u;%ut", size.ws_row, size.ws_col);
  g_oldRows = size.ws_row;
  g_oldCols = size.ws_col;
  g_sizeGivenBack = false;
  g_sizeAsked = true;
  WriteAll(outFd, ask);
}

// Async-signal-safe: the terminal's settings and screen as the program keeps them, put back
// whether they were handed back (SIGTSTP) or changed by the shell while the program was
// stopped (SIGSTOP).
void TakeCore() {
  if (g_haveTermios) tcsetattr(g_inFd, TCSANOW, &g_rawTermios);
  if (g_outTty) WriteAll(g_outFd, kEnter);
  if (g_outTty) WriteAll(g_outFd, g_keysEnter);
  g_restored = false;
}

void WakeKeyboard(int sig) {
  unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(g_signalWriter.get(), &byte, 1);
}

void OnStopSignal(int) {
  int saved = errno;
  if (!g_ended && InForeground()) RestoreCore(false);
  // Stop as the default action would, then carry on here once continued.
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnStopSignal;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
  errno = saved;
}

void OnContinueSignal(int) {
  int saved = errno;
  if (!g_ended && InForeground()) TakeCore();
  // In the foreground the whole frame is drawn again; in the background the keyboard stops
  // reading the terminal.
  WakeKeyboard(SIGCONT);
  errno = saved;
}

void OnEndSignal(int sig) {
  int saved = errno;
  if (sig != SIGWINCH) RequestEnd(sig);
  WakeKeyboard(sig);
  errno = saved;
}

void OnFatalSignal(int sig) {
  g_ended = true;
  RestoreCore(true);
  signal(sig, SIG_DFL);
  raise(sig);
}

struct sigaction g_oldEnd[std::size(kEndSignals)];
struct sigaction g_oldFatal[std::size(kFatalSignals)];
struct sigaction g_oldPipe;
struct sigaction g_oldStop;
struct sigaction g_oldContinue;

void InstallHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndSignal;
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    sigaction(kEndSignals[i], &sa, &g_oldEnd[i]);
  }
  sa.sa_handler = OnStopSignal;
  sigaction(SIGTSTP, &sa, &g_oldStop);
  sa.sa_handler = OnContinueSignal;
  sigaction(SIGCONT, &sa, &g_oldContinue);
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &sa, &g_oldFatal[i]);
  }
  // A redirected stdout whose reader went away must give EPIPE (the display then stops
  // writing), not end the program with the terminal unrestored.
  sa.sa_handler = SIG_IGN;
  sa.sa_flags = 0;
  sigaction(SIGPIPE, &sa, &g_oldPipe);
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    sigaction(kEndSignals[i], &g_oldEnd[i], nullptr);
  }
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &g_oldFatal[i], nullptr);
  }
  sigaction(SIGPIPE, &g_oldPipe, nullptr);
  sigaction(SIGTSTP, &g_oldStop, nullptr);
  sigaction(SIGCONT, &g_oldContinue, nullptr);
}

void MakeRaw(termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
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

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

TerminalOptions TerminalOptions::FromEnvironment() {
  TerminalOptions options;
  options.utf8 = false;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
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
  options.xtermKeys = StartsWith(term, "xterm") && !options.kittyKeys;
  options.linuxConsole = term == "linux" || StartsWith(term, "linux-");
  options.lineFeedIsEnter = term == "alacritty" || StartsWith(term, "alacritty-");
  return options;
}

std::optional<std::string> UnusableTerminal(int inFd, int outFd) {
  if (isatty(outFd) != 1) {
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
  g_signalReader.Reset(signalPipe[0]);
  g_signalWriter.Reset(signalPipe[1]);
  PrepareEndRequest();
  std::unique_ptr<Terminal> t(new Terminal());
  t->outFd_ = outFd;
  t->inTty_ = isatty(inFd) == 1;
  t->outTty_ = isatty(outFd) == 1;
  TerminalOptions options = chosen;

  g_inFd = inFd;
  g_outFd = outFd;
  g_outTty = t->outTty_;
  g_leave = options.linuxConsole ? kLeaveConsole : kLeave;
  options.kittyKeys = options.kittyKeys && t->outTty_;
  g_keysEnter = options.kittyKeys ? kEnterKittyKeys : options.xtermKeys ? kEnterXtermKeys : "";
  g_keysLeave = options.kittyKeys ? kLeaveKittyKeys : options.xtermKeys ? kLeaveXtermKeys : "";
  g_haveTermios = t->inTty_ && tcgetattr(inFd, &g_savedTermios) == 0;
  if (g_haveTermios) {
    g_rawTermios = g_savedTermios;
    MakeRaw(g_rawTermios);
  }
  g_ended = false;
  InstallHandlers();
  g_restored = false;
  if (g_haveTermios) tcsetattr(inFd, TCSANOW, &g_rawTermios);
  if (t->outTty_) WriteAll(outFd, kEnter);
  if (t->outTty_) WriteAll(outFd, g_keysEnter);
  AskForScreenSize(outFd, t->outTty_);
  std::string typed;
  if (options.askColour && !options.trueColor && g_haveTermios && t->outTty_) {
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
      inFd, g_signalReader.get(),
      KeyDecoderOptions{.utf8 = options.utf8,
                        .kittyKeys = options.kittyKeys,
                        .lineFeedIsEnter = options.lineFeedIsEnter});
  t->keyboard_->Feed(typed);
  TerminalDisplay* display = t->display_.get();
  t->keyboard_->OnResize([display] { display->Resize(); });
  t->keyboard_->AtNotice([display] { return display->ShowsNotice(); });
  t->keyboard_->OnForeground([display] {
    if (g_ended) return;
    TakeCore();
    display->Resize();
  });
  return t;
}

Terminal::~Terminal() {
  Restore();
  RemoveHandlers();
  g_signalReader.Reset();
  g_signalWriter.Reset();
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
  g_ended = true;
  RestoreCore(true);
  // The terminal resizes its window in its own time: wait a little for it, so that what runs
  // after the program sees the old size.
  for (int waited = 0; g_sizeGivenBack && waited < kSizeBackWaitMs; waited += kSizeBackStepMs) {
    winsize now{};
    if (ioctl(g_outFd, TIOCGWINSZ, &now) != 0 ||
        (now.ws_row == g_oldRows && now.ws_col == g_oldCols)) {
      break;
    }
    poll(nullptr, 0, kSizeBackStepMs);
  }
  g_sizeGivenBack = false;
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
