#pragma once
// Turns the bytes a terminal sends into PC key events. Pure: bytes in, the time since the last
// byte from its owner, keys out. A sequence split across reads still decodes; an unknown
// sequence is dropped whole; a lone Esc is told from the start of a sequence by a short timeout,
// taken only while the bytes held are a real prefix of one.

#include "platform/host_room.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace twk {

// How a KeyDecoder reads the terminal's bytes.
struct KeyDecoderOptions {
  bool utf8 = true;  // bytes from 128 up are UTF-8, else Latin-1
  // The terminal reports keys in kitty's keyboard protocol, where CSI P is F1 (st sends it for
  // Delete).
  bool kittyKeys = false;
  // A line feed is Enter, not Ctrl+J (alacritty sends one for keypad Enter).
  bool lineFeedIsEnter = false;
};

class KeyDecoder {
 public:
  // Milliseconds without a further byte after which a held prefix resolves.
  static constexpr int kEscapeTimeoutMs = 50;

  explicit KeyDecoder(KeyDecoderOptions options = {})
      : utf8_(options.utf8),
        kittyKeys_(options.kittyKeys),
        lineFeedIsEnter_(options.lineFeedIsEnter) {}

  // Takes bytes read from the terminal; the keys they complete become available from Next().
  void Feed(std::string_view bytes);
  // Tells the decoder that `ms` milliseconds have passed since the last Feed. From
  // kEscapeTimeoutMs on, the held bytes resolve: Esc alone becomes the Esc key, a truncated
  // sequence or character is dropped.
  void Timeout(int ms);
  // True while bytes are held waiting for the rest of a sequence or character.
  bool Pending() const { return !held_.empty(); }
  // True when a decoded key waits for Next().
  bool HasKey() const { return !keys_.empty(); }
  // The next decoded key in typed order, or nullopt.
  std::optional<KeyEvent> Next();

 private:
  void Decode(bool timedOut);

  bool utf8_;
  bool kittyKeys_;
  bool lineFeedIsEnter_;
  std::string held_;
  std::deque<KeyEvent> keys_;
};

}  // namespace twk
