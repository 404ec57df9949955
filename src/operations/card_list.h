#pragma once
// Menu choice: the card list on the screen or a printer.

#include "shell/session.h"

namespace twk {

// the card list on the screen or a printer; ends with ReturnToMenu.
void CardList(Session& session);

}  // namespace twk
