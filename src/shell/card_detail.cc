#include "shell/card_detail.h"

namespace twk {

void ShowCardDetail(Session& session, int slot) {
  const CardRecord& card = session.cards[slot];
  session.screen.Locate(5, 1);
  session.screen.PrintLine("Name: " + card.cardName);
}

}  // namespace twk
