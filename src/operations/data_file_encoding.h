#pragma once
// Menu choice: encode or decode the data file with a seed.

#include "shell/session.h"

namespace twk {

// encode or decode the data file with a seed; ends with ReturnToMenu.
void EncodingMenu(Session& session);

}  // namespace twk
