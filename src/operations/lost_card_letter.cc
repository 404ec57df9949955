#include "operations/lost_card_letter.h"

#include "shell/main_menu.h"

namespace twk {

// Comes straight back to the menu until the operation is built.
void LostCardLetter(Session& session) { ReturnToMenu(session); }

}  // namespace twk
