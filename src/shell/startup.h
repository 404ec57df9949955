#pragma once
// The program's start: the error handler, the title screen with its centre-out reveal, the
// empty card table and the money formats.

#include <string_view>

#include "console/text_screen.h"
#include "shell/session.h"

namespace twk {

// Installs the device error handler, shows the title until the Space bar is pressed (every
// other key is read and dropped), then clears to yellow on black, empties session.cards and
// sets the money formats. Throws HostEnd when the keyboard goes away.
void StartUp(Session& session);

// Shows `text` on `row` from the centre outwards, one pair of characters per step with a short
// pause after each; it ends standing in columns 40 - L/2 to 39 + L/2. The middle character of
// an odd-length text is never shown.
void RevealLine(TextScreen& screen, std::string_view text, int row);

}  // namespace twk
