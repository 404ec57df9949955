#pragma once
// Menu choice: print lost-card letters for chosen cards.

#include "shell/session.h"

namespace twk {

// print lost-card letters for chosen cards; ends with ReturnToMenu.
void LostCardLetter(Session& session);

}  // namespace twk
