#pragma once
// Menu choice: type in new cards and append them to the data file.

#include "shell/session.h"

namespace twk {

// type in new cards and append them to the data file; ends with ReturnToMenu.
void AddCards(Session& session);

}  // namespace twk
