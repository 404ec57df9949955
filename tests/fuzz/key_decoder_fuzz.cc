// Feeds arbitrary bytes to the key decoder in pieces, with timeouts between them, and checks
// that every key it gives is a valid PC key and that a timeout leaves nothing held.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the character set, kitty's keys or not, and how the rest is cut into
  // reads.
  twk::KeyDecoder decoder({.utf8 = (data[0] & 1) != 0, .kittyKeys = (data[0] & 0x20) != 0});
  std::size_t piece = 1 + (data[0] >> 1) % 16;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  int n = 0;
  while (!bytes.empty()) {
    std::size_t take = piece < bytes.size() ? piece : bytes.size();
    decoder.Feed(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (++n % 3 == 0) {
      decoder.Timeout(twk::KeyDecoder::kEscapeTimeoutMs);
      if (decoder.Pending()) __builtin_trap();
    }
    while (auto key = decoder.Next()) {
      if (key->ch == 0 && key->scan == 0) __builtin_trap();
      if (key->ch != 0 && key->scan != 0) __builtin_trap();
    }
  }
  decoder.Timeout(twk::KeyDecoder::kEscapeTimeoutMs);
  if (decoder.Pending()) __builtin_trap();
  return 0;
}
