#pragma once
// Menu choice: type in new cards and append them to the data file.

#include "shell/session.h"

namespace twk {

// Types up to MaxCards new cards and appends them to the data file as one save that is
// retried whole after a device error. Ends with ReturnToMenu.
void AddCards(Session& session);

}  // namespace twk
