#pragma once
// Menu choice: the card list on the screen or a printer.

#include "shell/session.h"

namespace twk {

// Lists the first MaxCards cards on the screen in pages of ten, or on a printer in one run.
// Device errors go to the trap. Ends with ReturnToMenu.
void CardList(Session& session);

}  // namespace twk
