#include "shell/passphrase_box.h"

#include <algorithm>
#include <optional>
#include <string>

#include "console/error.h"
#include "console/line_input.h"
#include "platform/text/cp437.h"
#include "records/data_file.h"
#include "shell/boxes.h"

namespace twk {

namespace {

constexpr int kBoxTop = 11;
constexpr int kBoxLeft = 5;
constexpr int kBoxWidth = 69;

// Length in bytes of the last UTF-8 character of `text` (its lead byte and continuations).
std::size_t LastCharacterBytes(const SecureBuffer& text) {
  std::size_t n = text.size();
  while (n > 0 && (text.data()[n - 1] & 0xC0) == 0x80) --n;
  return n > 0 ? text.size() - n + 1 : text.size();
}

void AppendUtf8(SecureBuffer& text, char32_t ch) {
  std::uint8_t bytes[3];
  std::size_t n = 0;
  if (ch < 0x80) {
    bytes[n++] = static_cast<std::uint8_t>(ch);
  } else if (ch < 0x800) {
    bytes[n++] = static_cast<std::uint8_t>(0xC0 | (ch >> 6));
    bytes[n++] = static_cast<std::uint8_t>(0x80 | (ch & 0x3F));
  } else {
    bytes[n++] = static_cast<std::uint8_t>(0xE0 | (ch >> 12));
    bytes[n++] = static_cast<std::uint8_t>(0x80 | ((ch >> 6) & 0x3F));
    bytes[n++] = static_cast<std::uint8_t>(0x80 | (ch & 0x3F));
  }
  text.Append(std::span(bytes, n));
  WipeBytes(bytes, sizeof bytes);
}

}  // namespace

bool PassphraseBox::Ask(std::string_view fileName, bool again, SecureBuffer* passphrase) {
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
  int characters = 0;
  // Shows a star for each character typed and stands after the last one.
  auto show = [&] {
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
    while (const std::optional<KeyEvent> key = screen_.PollKey()) {
      if (*key == kCtrlBreak || key->ch == key::kCtrlC) {
        screen_.DiscardKeys();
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
          restore();
          return false;
        case key::kBackspace:
          if (characters > 0) {
            typed.Resize(typed.size() - LastCharacterBytes(typed));
            --characters;
          }
          break;
        default:
          if (key->ch < 32) break;
          if (characters == kMaxCharacters) {
            screen_.Bell();
          } else {
            AppendUtf8(typed, Cp437ToUnicode(key->ch));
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
