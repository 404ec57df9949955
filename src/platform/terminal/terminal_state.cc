#include "platform/terminal/terminal_state.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/end_request.h"
#include "platform/posix/write_all.h"

namespace twk {

constinit TerminalState g_terminal;

namespace {

void WakeKeyboard(int sig) {
  unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(g_terminal.signalWriter.get(), &byte, 1);
}

void OnStopSignal(int) {
  int saved = errno;
  if (!g_terminal.ended && g_terminal.InForeground()) g_terminal.RestoreCore(false);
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
  if (!g_terminal.ended && g_terminal.InForeground()) g_terminal.TakeCore();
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
  g_terminal.ended = true;
  g_terminal.RestoreCore(true);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

bool TerminalState::InForeground() const {
  int fd = haveTermios ? inFd : outTty ? outFd : -1;
  if (fd < 0) return false;
  pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

// TCSANOW, not TCSAFLUSH: waiting for output to drain could hang on a stopped terminal.
void TerminalState::RestoreCore(bool dropInput) {
  if (restored.exchange(true)) return;
  // In the background the shell has the terminal and has set its modes back: only the screen
  // is put back, and only where a background write does not stop the program (no TOSTOP);
  // setting modes from there would stop it.
  const bool foreground = InForeground();
  termios modes{};
  if (!foreground && (!outTty || tcgetattr(outFd, &modes) != 0 || (modes.c_lflag & TOSTOP))) {
    return;
  }
  // Its old size back only if the request made it the size asked and nobody has changed it
  // since: a size the user chose stays.
  winsize now{};
  if (ended && sizeAsked && ioctl(outFd, TIOCGWINSZ, &now) == 0 && now.ws_row == askedRows &&
      now.ws_col == askedCols) {
    WriteAll(outFd, sizeBack);
    sizeGivenBack = true;
  }
  if (outTty) WriteAll(outFd, keysLeave);
  if (outTty) WriteAll(outFd, leave);
  if (foreground && haveTermios && dropInput) tcflush(inFd, TCIFLUSH);
  if (foreground && haveTermios) tcsetattr(inFd, TCSANOW, &savedTermios);
}

void TerminalState::TakeCore() {
  if (haveTermios) tcsetattr(inFd, TCSANOW, &rawTermios);
  if (outTty) WriteAll(outFd, kTakeScreen);
  if (outTty) WriteAll(outFd, keysEnter);
  restored = false;
}

void TerminalState::AskForScreenSize() {
  sizeAsked = false;
  winsize size{};
  if (!outTty || ioctl(outFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return;
  }
  if (size.ws_row >= 25 && size.ws_col >= 80) return;
  askedRows = std::max<unsigned short>(size.ws_row, 25);
  askedCols = std::max<unsigned short>(size.ws_col, 80);
  char ask[32];
  std::snprintf(ask, sizeof ask, "\x1b[8;%u;%ut", askedRows, askedCols);
  std::snprintf(sizeBack, sizeof sizeBack, "\x1b[8;%u;%ut", size.ws_row, size.ws_col);
  oldRows = size.ws_row;
  oldCols = size.ws_col;
  sizeGivenBack = false;
  sizeAsked = true;
  WriteAll(outFd, ask);
}

void TerminalState::InstallHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndSignal;
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    sigaction(kEndSignals[i], &sa, &oldEnd[i]);
  }
  sa.sa_handler = OnStopSignal;
  sigaction(SIGTSTP, &sa, &oldStop);
  sa.sa_handler = OnContinueSignal;
  sigaction(SIGCONT, &sa, &oldContinue);
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &sa, &oldFatal[i]);
  }
  // A redirected stdout whose reader went away must give EPIPE (the display then stops
  // writing), not end the program with the terminal unrestored.
  sa.sa_handler = SIG_IGN;
  sa.sa_flags = 0;
  sigaction(SIGPIPE, &sa, &oldPipe);
}

void TerminalState::RemoveHandlers() {
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    sigaction(kEndSignals[i], &oldEnd[i], nullptr);
  }
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], &oldFatal[i], nullptr);
  }
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGTSTP, &oldStop, nullptr);
  sigaction(SIGCONT, &oldContinue, nullptr);
}

}  // namespace twk
