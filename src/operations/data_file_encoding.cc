#include "operations/data_file_encoding.h"

#include "shell/main_menu.h"

namespace twk {

// Comes straight back to the menu until the operation is built.
void EncodingMenu(Session& session) { ReturnToMenu(session); }

}  // namespace twk
