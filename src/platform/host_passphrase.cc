/*
 * Gets passphrases from an inherited descriptor or from the controlling terminal, both through
 * ReadPassphraseLine. FdPassphrase reads its one line at the first Ask and gives out copies after
 * that, while TerminalPassphrase opens /dev/tty anew for each prompt, so redirected standard
 * streams do not matter.
 */
#include "platform/host_passphrase.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace twk {

namespace {

constexpr std::size_t kMaxLine = 4096;

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

bool ReadPassphraseLine(int fd, SecureBuffer* line) {
  SecureBuffer text(kMaxLine);
  std::size_t size = 0;
  // Tells an empty line (true, size 0) from input that ended or failed before its first byte
  // (false).
  bool any = false;
  // One byte at a time: the bytes after the line stay in the descriptor for whoever reads on.
  while (size < kMaxLine) {
    ssize_t n = read(fd, text.data() + size, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (text.data()[size] == '\n') break;
    ++size;
  }
  if (!any) return false;
  // A line "abc\r\n" stops the loop with size 4 and is cut to 3, the same passphrase as "abc\n"
  // gives.
  if (size > 0 && text.data()[size - 1] == '\r') --size;
  text.Resize(size);
  *line = std::move(text);
  return true;
}

bool FdPassphrase::Ask(std::string_view, bool again, SecureBuffer* passphrase) {
  if (again) return false;
  // The first call uses up the line, so its outcome is kept, failure included: reading again would
  // take the bytes that follow it.
  if (!read_) {
    read_ = true;
    ok_ = fd_ >= 0 && ReadPassphraseLine(fd_, &line_);
  }
  if (!ok_) return false;
  *passphrase = SecureBuffer(line_.view());
  return true;
}

bool TerminalPassphrase::Read(const std::string& prompt, SecureBuffer* passphrase) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios before;
  const bool isTty = tcgetattr(fd, &before) == 0;
  if (isTty) {
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // With ECHO off the user's Enter would not show either; ECHONL still echoes that newline, so
    // later output starts on a fresh line.
    quiet.c_lflag |= ECHONL;
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  WriteAll(fd, prompt);
  bool ok = ReadPassphraseLine(fd, passphrase);
  // The settings belong to the terminal, not to this descriptor, so closing alone would leave echo
  // off.
  if (isTty) tcsetattr(fd, TCSAFLUSH, &before);
  close(fd);
  return ok;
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
  // "3x" leaves `end` at the 'x' and gives -1, as does a number that is not an open descriptor,
  // for which F_GETFD fails.
  if (!*value || *end || fd < 0 || fd > 1 << 20 || fcntl(static_cast<int>(fd), F_GETFD) < 0) {
    return -1;
  }
  return static_cast<int>(fd);
}

}  // namespace twk
