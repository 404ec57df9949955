#pragma once
// Passphrases from the host: the file descriptor that TALLYWICK_PASSPHRASE_FD names (scripts
// and tests), and the terminal with echo off (the commands).

#include "platform/host_room.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/passphrase_source.h"

namespace twk {

// Reads one line from a file descriptor, once, at the first question, with echo off when it is
// a terminal; the descriptor is given up once read (0 to 2 are put on /dev/null, the others
// closed). Later questions of the same kind get the same line, a question after a wrong answer
// gets none (false). A line too long for a passphrase throws PassphraseRefused.
class FdPassphrase : public PassphraseSource {
 public:
  explicit FdPassphrase(int fd) : fd_(fd) {}
  bool Ask(std::string_view fileName, bool again, SecureBuffer* passphrase) override;

 private:
  int fd_;
  bool read_ = false;
  bool ok_ = false;
  SecureBuffer line_;
};

// Asks on the controlling terminal (/dev/tty) with echo off: "Passphrase for <file>: ", once
// (false after a wrong answer). False when there is no terminal or the input ends. A signal
// that ends the program while it asks puts echo back first.
class TerminalPassphrase : public PassphraseSource {
 public:
  bool Ask(std::string_view fileName, bool again, SecureBuffer* passphrase) override;
  bool AskNew(std::string_view fileName, SecureBuffer* passphrase, bool* differ) override;
  // Asks `prompt` once on the terminal without echo; false as Ask.
  static bool Read(const std::string& prompt, SecureBuffer* passphrase);
};

// The descriptor named by TALLYWICK_PASSPHRASE_FD: nullopt when it is unset; -1 when it is set
// but not a number of an open descriptor. The descriptor is marked close-on-exec: no print
// command inherits it.
std::optional<int> PassphraseFdFromEnvironment();

// The most bytes a passphrase line may hold; a longer one is refused, never cut.
inline constexpr std::size_t kMaxPassphraseLine = 4096;

enum class LineRead { kLine, kNothing, kTooLong };
// Reads one line (without its line end, "\r\n" or "\n") from `fd` into locked memory, with echo
// off while it reads when `fd` is a terminal. kNothing when nothing can be read; kTooLong
// (*line untouched) for more than kMaxPassphraseLine bytes before the line end.
LineRead ReadPassphraseLine(int fd, SecureBuffer* line);

}  // namespace twk
