#pragma once
// Where the sealed disk gets the passphrase of a sealed file: the shell's passphrase box, a
// file descriptor named by TALLYWICK_PASSPHRASE_FD, or the terminal of a command.

#include <stdexcept>
#include <string_view>

#include "platform/secure_buffer.h"

namespace twk {

// Thrown by a source whose answer cannot be taken as it stands (a line longer than any
// passphrase, which is never cut): what() says why.
class PassphraseRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PassphraseSource {
 public:
  virtual ~PassphraseSource() = default;
  // Asks for the passphrase (UTF-8 bytes) of the sealed file named `fileName`; `again` when the
  // answer before was wrong. False when none is given: the user went back (Esc) or the source
  // has nothing more to give. May throw whatever the asking meets (an end of the program).
  virtual bool Ask(std::string_view fileName, bool again, SecureBuffer* passphrase) = 0;
  // A new passphrase to seal `fileName` with, typed twice where a person types it. False when
  // none is given, with *differ set when the two typings differ.
  virtual bool AskNew(std::string_view fileName, SecureBuffer* passphrase, bool* differ) {
    *differ = false;
    return Ask(fileName, false, passphrase);
  }
};

// Gives no passphrase: a sealed file stays closed.
class NoPassphrase : public PassphraseSource {
 public:
  bool Ask(std::string_view, bool, SecureBuffer*) override { return false; }
};

}  // namespace twk
