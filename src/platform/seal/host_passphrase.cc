#include "platform/seal/host_passphrase.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"

namespace twk {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal whose echo is off while a passphrase is read, and its modes before.
volatile sig_atomic_t quietFd = -1;
termios loudModes;

void RestoreEchoAndEnd(int signal) {
  if (quietFd >= 0) tcsetattr(quietFd, TCSANOW, &loudModes);
  // The handler was reset on entry: the signal, raised again, ends the program once this
  // returns.
  raise(signal);
}

// Turns echo off on terminal `fd` until it is destroyed, a signal that ends the program
// included; nothing when `fd` is no terminal.
class QuietTerminal {
 public:
  explicit QuietTerminal(int fd) {
    if (tcgetattr(fd, &loudModes) != 0) return;
    fd_ = fd;
    struct sigaction restore = {};
    restore.sa_handler = RestoreEchoAndEnd;
    restore.sa_flags = SA_RESETHAND;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
      sigaction(kEndSignals[i], &restore, &before_[i]);
    }
    quietFd = fd;
    termios quiet = loudModes;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  ~QuietTerminal() {
    if (fd_ < 0) return;
    tcsetattr(fd_, TCSAFLUSH, &loudModes);
    quietFd = -1;
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
      sigaction(kEndSignals[i], &before_[i], nullptr);
    }
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

 private:
  int fd_ = -1;
  struct sigaction before_[std::size(kEndSignals)] = {};
};

// Gives up descriptor `fd`: 0 to 2 stay open on /dev/null, so that no file opened later takes
// the number of standard input or output.
void GiveUp(int fd) {
  UniqueFd given(fd);
  if (fd > 2) return;
  UniqueFd null(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null.valid()) return;
  given.Release();  // it stays open, on /dev/null
  if (null.get() == fd) {
    null.Release();
  } else {
    dup2(null.get(), fd);
  }
}

// ReadPassphraseLine without touching the terminal's modes.
LineRead ReadLine(int fd, SecureBuffer* line) {
  // Room for the longest line, a "\r" after it, and one more place that every byte past
  // them shares: the rest of a longer line is read and dropped, never kept.
  SecureBuffer text(kMaxPassphraseLine + 2);
  std::size_t size = 0;
  bool any = false;
  // One byte at a time: the bytes after the line stay in the descriptor for whoever reads on.
  for (;;) {
    std::uint8_t* at = text.data() + std::min(size, kMaxPassphraseLine + 1);
    ssize_t n = read(fd, at, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (*at == '\n') break;
    ++size;
  }
  if (!any) return LineRead::kNothing;
  if (size > 0 && size <= kMaxPassphraseLine + 1 && text.data()[size - 1] == '\r') --size;
  if (size > kMaxPassphraseLine) return LineRead::kTooLong;
  text.Resize(size);
  *line = std::move(text);
  return LineRead::kLine;
}

}  // namespace

LineRead ReadPassphraseLine(int fd, SecureBuffer* line) {
  QuietTerminal quiet(fd);
  return ReadLine(fd, line);
}

bool FdPassphrase::Ask(std::string_view, bool again, SecureBuffer* passphrase) {
  if (again) return false;
  if (!read_) {
    read_ = true;
    if (fd_ >= 0) {
      const LineRead got = ReadPassphraseLine(fd_, &line_);
      GiveUp(fd_);
      if (got == LineRead::kTooLong) {
        throw PassphraseRefused("the passphrase line is longer than 4096 bytes");
      }
      ok_ = got == LineRead::kLine;
    }
  }
  if (!ok_) return false;
  *passphrase = SecureBuffer(line_.view());
  return true;
}

bool TerminalPassphrase::Read(const std::string& prompt, SecureBuffer* passphrase) {
  const UniqueFd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty.valid()) return false;
  LineRead got = LineRead::kNothing;
  {
    QuietTerminal quiet(tty.get());
    WriteAll(tty.get(), prompt);
    got = ReadLine(tty.get(), passphrase);
  }
  if (got == LineRead::kTooLong) {
    throw PassphraseRefused("the passphrase is longer than 4096 bytes");
  }
  return got == LineRead::kLine;
}

bool TerminalPassphrase::Ask(std::string_view fileName, bool again, SecureBuffer* passphrase) {
  // Asked once: a wrong passphrase ends the command, which the user runs again.
  if (again) return false;
  return Read("Passphrase for " + std::string(fileName) + ": ", passphrase);
}

bool TerminalPassphrase::AskNew(std::string_view fileName, SecureBuffer* passphrase, bool* differ) {
  *differ = false;
  SecureBuffer first, second;
  if (!Read("New passphrase for " + std::string(fileName) + ": ", &first) ||
      !Read("The same passphrase again: ", &second)) {
    return false;
  }
  if (first.view() != second.view()) {
    *differ = true;
    return false;
  }
  *passphrase = std::move(first);
  return true;
}

std::optional<int> PassphraseFdFromEnvironment() {
  const char* value = std::getenv("TALLYWICK_PASSPHRASE_FD");
  if (!value) return std::nullopt;
  char* end = nullptr;
  long fd = std::strtol(value, &end, 10);
  const int flags =
      !*value || *end || fd < 0 || fd > 1 << 20 ? -1 : fcntl(static_cast<int>(fd), F_GETFD);
  if (flags < 0) return -1;
  fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  return static_cast<int>(fd);
}

}  // namespace twk
