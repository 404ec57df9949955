#pragma once
// Menu choice: find one card by its exact name.

#include "shell/session.h"

namespace twk {

// find one card by its exact name; ends with ReturnToMenu.
void FindCard(Session& session);

}  // namespace twk
