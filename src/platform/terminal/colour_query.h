#pragma once
// Asks an xterm-like terminal whether it shows direct (24-bit) colour: set one, ask back the
// graphic rendition (DECRQSS), reset it, then ask the primary device attributes. Every such
// terminal answers the last question, so a terminal that ignores the first one costs no wait;
// one that approximates the colour answers with a palette index and counts as not showing it.

#include "platform/host_room.h"

#include <string>
#include <string_view>

namespace twk {

inline constexpr std::string_view kDirectColourQuery =
    "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m\x1b[c";

// Sorts what the terminal sends after kDirectColourQuery into its answers and the keys typed
// meanwhile.
class DirectColourReply {
 public:
  // Takes bytes read from the terminal; true once the device attributes have arrived (nothing
  // more is to come).
  bool Feed(std::string_view bytes);
  // Ends the wait (time is up): held bytes of an unfinished sequence count as typed.
  void Finish();
  // True when the terminal reported the colour back exactly (38;2;1;2;3, or the colon forms
  // 38:2:1:2:3 and 38:2::1:2:3 with an empty colour-space field).
  bool trueColor() const { return trueColor_; }
  // The bytes that were no part of an answer, in the order they came.
  const std::string& typed() const { return typed_; }

 private:
  std::string held_;
  std::string typed_;
  bool trueColor_ = false;
  bool done_ = false;
};

// True when the rendition `reply` (the text between "$r" and the string terminator, e.g.
// "0;38:2::1:2:3m") holds foreground 1,2,3 in direct colour.
bool ReportsDirectColour(std::string_view reply);

// Sends kDirectColourQuery on `outFd` and reads the answer from `inFd` for at most
// `timeoutMs`. Returns whether direct colour is shown; keys typed meanwhile go to `typed`.
bool AskDirectColour(int inFd, int outFd, int timeoutMs, std::string& typed);

}  // namespace twk
