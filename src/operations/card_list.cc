#include "operations/card_list.h"

#include "shell/main_menu.h"

namespace twk {

// Comes straight back to the menu until the operation is built.
void CardList(Session& session) { ReturnToMenu(session); }

}  // namespace twk
