#pragma once
// Which texts a card record can hold: the one rule for every text that is written into a
// record, whether typed at an Add prompt or brought in from outside.

#include <string_view>

namespace twk {

// True when `text`, written as a quoted field of TWK.DAT, comes back unchanged from every later
// read of the file and from the program's own encode/decode round trip. False when it holds a
// byte 26 (it ends every read of the file), a double quote (it ends the field) or a byte 255
// (encoding and decoding turn it into 0).
bool DataFileKeepsText(std::string_view text);

// True for the card names that end Add's form instead of naming a card: END and end.
bool IsEndMark(std::string_view name);

}  // namespace twk
