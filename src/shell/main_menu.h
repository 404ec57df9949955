#pragma once
// The data-path prompt, the main menu loop and the common end of every card operation.

#include <array>
#include <string_view>

#include "shell/session.h"

namespace twk {

// One of the six card operations of the menu, keys 1 to 6 in order.
struct MenuEntry {
  std::string_view text;  // e.g. "1 - Display Credit Card List"
  Operation run;
};

// Asks for dataPath (the reply as DataPathMeant takes it) until it is not empty and, when the
// data file there is sealed, its passphrase is given (Esc at the passphrase asks for the data
// path again).
void PromptDataPath(Session& session);
// Draws the menu and runs the chosen operation, for ever; key 7 ends the program through
// ExitProgram (throws ProgramEnd).
[[noreturn]] void MainMenu(Session& session, const std::array<MenuEntry, 6>& operations);
// The common end of a card operation: clears the screen in the current colours and sets yellow
// on black; the operation then returns to the menu loop.
void ReturnToMenu(Session& session);
// Menu choice 7: closes all channels, clears to bright white on black and ends the program.
[[noreturn]] void ExitProgram(Session& session);

}  // namespace twk
