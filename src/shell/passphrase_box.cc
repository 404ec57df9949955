/*
 * Asks for a passphrase in a box laid over the current screen, and opens the data file briefly to
 * learn whether its passphrase was given. Ask remembers the screen, draws the prompt, then
 * alternates between redrawing the stars and handling the keys that have come in. The typed bytes
 * gather in a local buffer and reach the caller only on Enter.
 */
#include "shell/passphrase_box.h"

#include <algorithm>
#include <optional>
#include <string>

#include "console/error.h"
#include "console/line_input.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"
#include "records/data_file.h"
#include "shell/boxes.h"

namespace twk {

namespace {

constexpr int kBoxTop = 11;
constexpr int kBoxLeft = 5;
constexpr int kBoxWidth = 69;

}  // namespace

bool PassphraseBox::Ask(std::string_view fileName, bool again, SecureBuffer* passphrase) {
  // Taken before the box is drawn, because drawing overwrites cells and moves the print position.
  const Frame saved = screen_.frame();
  const int fg = screen_.foreground(), bg = screen_.background();
  const int row = screen_.row(), col = screen_.col();
  auto restore = [&] {
    screen_.RestoreCells(saved);
    screen_.SetColor(fg, bg);
    screen_.SetPosition(row, col);
  };
  QuestionBox(screen_, kBoxTop, kBoxLeft, kBoxWidth);
  screen_.PrintText(std::string(again ? "Wrong passphrase. " : "") + "Passphrase for " +
                    std::string(fileName) + ": ");
  const int first = screen_.col();
  // The last column inside the box; stars beyond it are not shown, the characters still count.
  const int last = kBoxLeft + kBoxWidth;
  SecureBuffer typed;
  // Counted apart from the bytes in typed, since one character can take several: é is one star but
  // two bytes of UTF-8.
  int characters = 0;
  // Shows a star for each character typed and stands after the last one.
  auto show = [&] {
    // Stars and blanks together fill last + 1 - first columns, so a star removed by Backspace is
    // painted over. With first at 50 and last at 74, three characters give 3 stars and 22 blanks.
    const int shown = std::min(characters, last - first);
    screen_.Locate(kBoxTop + 1, first);
    screen_.PrintText(std::string(static_cast<std::size_t>(shown), '*') +
                      std::string(static_cast<std::size_t>(last + 1 - first - shown), ' '));
    screen_.Locate(kBoxTop + 1, first + shown);
    return shown;
  };
  for (;;) {
    const int shown = show();
    screen_.SetCursor(CursorShape::kUnderline, kBoxTop + 1, first + shown);
    screen_.AwaitInput();
    screen_.SetCursor(CursorShape::kHidden, kBoxTop + 1, first + shown);
    // Takes the waiting keys in one go, so a burst of typing costs a single redraw.
    while (const std::optional<KeyEvent> key = screen_.PollKey()) {
      if (*key == kCtrlBreak || key->ch == key::kCtrlC) {
        screen_.DiscardKeys();
        // Keys taken since the last redraw may have changed the count; redrawing puts *Break*
        // right after the last star.
        show();
        PutText(screen_, "*Break*");
        throw BreakKey{};
      }
      switch (key->ch) {
        case 0:
          break;
        case key::kEnter:
          restore();
          *passphrase = std::move(typed);
          return true;
        case key::kEsc:
          // The caller's buffer is not touched on this way out.
          restore();
          return false;
        case key::kBackspace:
          if (characters > 0) {
            typed.Resize(typed.size() - LastCharacterSize(typed.view()));
            --characters;
          }
          break;
        default:
          if (key->ch < 32) break;
          if (characters == kMaxCharacters) {
            screen_.Bell();
          } else {
            // The glyph's bytes come from the code page's table: no copy of them to wipe.
            const std::string_view glyph = Cp437Utf8(key->ch);
            typed.Append({reinterpret_cast<const std::uint8_t*>(glyph.data()), glyph.size()});
            ++characters;
          }
      }
    }
  }
}

bool DataFileUnlocked(Session& session) {
  try {
    session.channels.OpenChannel(DataFileName(session.dataPath), 1, OpenMode::kInput);
    session.channels.CloseChannel(1);
  } catch (const NumberedError& error) {
    return error.code() != ErrorCode::kPassphraseNotGiven;
  }
  return true;
}

}  // namespace twk
