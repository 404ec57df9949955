#pragma once
// Menu choice: print lost-card letters for chosen cards.

#include "shell/session.h"

namespace twk {

// Shows each of the first MaxCards cards in turn and prints a lost-card letter, one printer
// job, for each one chosen. Device errors go to the trap. Ends with ReturnToMenu.
void LostCardLetter(Session& session);

}  // namespace twk
