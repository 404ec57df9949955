#include "operations/add_cards.h"

#include "shell/main_menu.h"

namespace twk {

// Comes straight back to the menu until the operation is built.
void AddCards(Session& session) { ReturnToMenu(session); }

}  // namespace twk
