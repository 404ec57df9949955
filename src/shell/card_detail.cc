/*
 * Prints one card of the session at fixed rows: labelled fields on the left, then the name and
 * address block centred. Each row is placed by its own Locate, so the rows between keep what the
 * caller drew.
 */
#include "shell/card_detail.h"

#include "shell/boxes.h"

namespace twk {

namespace {

// One text centred on row `row` of an otherwise untouched screen.
void PrintCentred(TextScreen& screen, int row, const std::string& text) {
  screen.Locate(row, 1);
  screen.PrintText(Tab{CentredColumn(text)});
  screen.PrintLine(text);
}

}  // namespace

void ShowCardDetail(Session& session, int slot) {
  TextScreen& screen = session.screen;
  // The index is used as given, so the caller must pass a slot that holds a card.
  const CardRecord& card = session.cards[slot];
  screen.Locate(5, 1);
  screen.PrintText("Name: ");
  screen.PrintLine(card.cardName);
  screen.Locate(7, 1);
  screen.PrintText("Account #: ");
  screen.PrintLine(card.accountNumber);
  screen.Locate(9, 1);
  screen.PrintText("Credit Line: ");
  // PrintText stays on the row, so the fee and the date follow at columns 30 and 52; only the
  // date's PrintLine ends row 9.
  screen.PrintText(Using{session.moneyFormatLong, card.creditLine});
  screen.PrintText(Tab{30});
  screen.PrintText("Annual fee: ");
  screen.PrintText(Using{session.moneyFormatShort, card.annualFee});
  screen.PrintText(Tab{52});
  screen.PrintText("Expiration Date: ");
  screen.PrintLine(card.expirationDate);
  PrintCentred(screen, 11, card.cardName);
  PrintCentred(screen, 12, card.companyAddress);
  PrintCentred(screen, 13, card.cityStateZip);
  PrintCentred(screen, 15, card.telephone);
}

}  // namespace twk
