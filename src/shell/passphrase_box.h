#pragma once
// The passphrase box: how the sealed disk asks the user for the passphrase of a sealed file,
// in the style of the data-path box, each typed character shown as '*'.

#include <string_view>

#include "console/text_screen.h"
#include "platform/passphrase_source.h"
#include "shell/session.h"

namespace twk {

class PassphraseBox : public PassphraseSource {
 public:
  // The most characters a passphrase may have; a further one sounds the bell.
  static constexpr int kMaxCharacters = 255;

  explicit PassphraseBox(TextScreen& screen) : screen_(screen) {}

  // Draws the box "Passphrase for <fileName>: " (with "Wrong passphrase." before it when
  // `again`) over the screen and reads a reply: Enter takes it, Backspace erases the last
  // character, Esc gives up (false). The characters are taken as UTF-8. The screen, its colours
  // and the print position are put back as they were. Ctrl+C shows "*Break*" and throws
  // BreakKey.
  bool Ask(std::string_view fileName, bool again, SecureBuffer* passphrase) override;

 private:
  TextScreen& screen_;
};

// Opens the data file of session.dataPath for a moment, so that a sealed one is asked for
// right after the data path. False when its passphrase was not given (the data path is to be
// asked again); every other failure is left to the operation that meets it later.
bool DataFileUnlocked(Session& session);

}  // namespace twk
