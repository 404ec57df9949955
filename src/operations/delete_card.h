#pragma once
// Menu choice: delete a card found by name.

#include "shell/session.h"

namespace twk {

// delete a card found by name; ends with ReturnToMenu.
void DeleteCard(Session& session);

}  // namespace twk
