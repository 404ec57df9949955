#pragma once
// Menu choice: delete a card found by name.

#include "shell/session.h"

namespace twk {

// Offers each card of the typed name for deletion and writes the data file again without the
// ones deleted (what follows the MaxCards-th kept card is copied unread). Ends with ReturnToMenu.
void DeleteCard(Session& session);

}  // namespace twk
