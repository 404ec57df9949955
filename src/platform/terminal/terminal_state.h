#pragma once
// The terminal as the signal handlers reach it: one state, without locks, for the one Terminal
// open at a time; the handlers that hand the terminal back (a stop, a fatal signal), take it
// again (a continue) and wake the keyboard (an ending signal, a resize).

#include "platform/host_room.h"

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <iterator>

#include "platform/posix/unique_fd.h"

namespace twk {

// The alternate screen, no autowrap, no cursor: the screen as the program keeps it.
inline constexpr char kTakeScreen[] = "\x1b[?1049h\x1b[?7l\x1b[?25l";

inline constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH};
inline constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

struct TerminalState {
  // The self-pipe to which the handlers write the signal's number, for the keyboard; its ends
  // are read as plain ints there.
  UniqueFd signalReader;
  UniqueFd signalWriter;
  int inFd = -1;
  int outFd = -1;
  bool haveTermios = false;
  bool outTty = false;
  // What puts the screen back; what asks the terminal for its fuller key reports, and what puts
  // it back (empty for none).
  const char* leave = "";
  const char* keysEnter = "";
  const char* keysLeave = "";
  termios savedTermios{};
  termios rawTermios{};
  std::atomic<bool> restored{true};
  // Set once the program hands the terminal back for good: no SIGCONT takes it again.
  std::atomic<bool> ended{true};
  // A terminal smaller than the screen was asked to grow (CSI 8;rows;cols t) to askedRows x
  // askedCols; sizeBack asks for its old size (oldRows x oldCols) again.
  bool sizeAsked = false;
  unsigned short askedRows = 0, askedCols = 0;
  unsigned short oldRows = 0, oldCols = 0;
  char sizeBack[32] = "";
  // Set when the old size has been asked for again.
  bool sizeGivenBack = false;
  // The handlers the program's replaced, put back when it closes the terminal.
  struct sigaction oldEnd[std::size(kEndSignals)]{};
  struct sigaction oldFatal[std::size(kFatalSignals)]{};
  struct sigaction oldPipe {};
  struct sigaction oldStop {};
  struct sigaction oldContinue {};

  // Whether this process may use the terminal now: it is in the terminal's foreground group
  // (after `bg` it is not, and must leave the terminal alone). Async-signal-safe.
  bool InForeground() const;
  // Async-signal-safe: one write and one tcsetattr, done at most once until TakeCore. With
  // `dropInput`, keys typed but not read are discarded, so that they do not reach the shell.
  void RestoreCore(bool dropInput);
  // Async-signal-safe: the terminal's settings and screen as the program keeps them, put back
  // whether they were handed back (SIGTSTP) or changed by the shell while the program was
  // stopped (SIGSTOP).
  void TakeCore();
  // Most emulators open at 80x24: a smaller terminal is asked for the screen's size (at least;
  // the larger side stays), which some honour (rxvt-unicode). Records what RestoreCore needs to
  // give the old size back.
  void AskForScreenSize();

  // Installs the handlers of the ending, stopping, continuing and fatal signals, and ignores
  // SIGPIPE, keeping the handlers they replace; RemoveHandlers puts those back.
  void InstallHandlers();
  void RemoveHandlers();
};

// The state of the one open terminal.
extern TerminalState g_terminal;

}  // namespace twk
