#include "operations/find_card.h"

#include "shell/main_menu.h"

namespace twk {

// Comes straight back to the menu until the operation is built.
void FindCard(Session& session) { ReturnToMenu(session); }

}  // namespace twk
