#pragma once
// Menu choice: find one card by its exact name.

#include "shell/session.h"

namespace twk {

// Shows, one at a time, the cards among the first MaxCards whose name is exactly the typed
// one, until one is confirmed. Device errors go to the trap. Ends with ReturnToMenu.
void FindCard(Session& session);

}  // namespace twk
