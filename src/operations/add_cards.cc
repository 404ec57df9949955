#include "operations/add_cards.h"

#include <string>
#include <string_view>

#include "console/line_input.h"
#include "records/data_file.h"
#include "records/stored_text.h"
#include "shell/boxes.h"
#include "shell/device_prompts.h"
#include "shell/main_menu.h"

namespace twk {

namespace {

// One text field of the form, followed by its empty row. A value the data file could not give
// back as typed (a double quote, a Ctrl+Z) is refused: it would break every later read.
void AskText(Session& session, std::string_view prompt, std::string& field) {
  session.trap.Step([&] { InputLine(session.screen, prompt, false, field, DataFileKeepsText); });
  session.screen.PrintLine();
}

void AskNumber(Session& session, std::string_view prompt, float& field) {
  session.trap.Step([&] { InputLine(session.screen, prompt, false, field); });
  session.screen.PrintLine();
}

// Types the card of `slot`; false when END (or end) was typed as its name.
bool TypeCard(Session& session, int slot) {
  TextScreen& screen = session.screen;
  CardRecord& card = session.cards[slot];
  screen.ClearScreen(2);
  screen.PrintText("Entry # :");
  screen.PrintLine(static_cast<float>(slot));
  screen.PrintLine();
  AskText(session, "Name of credit card: ", card.cardName);
  if (IsEndMark(card.cardName)) return false;
  AskText(session, "Account number: ", card.accountNumber);
  AskText(session, "Expiration date (EX. 1/84): ", card.expirationDate);
  AskText(session, "Company P.O. or street address: ", card.companyAddress);
  AskText(session, "City State and Zip code (Do not use COMMA): ", card.cityStateZip);
  AskText(session, "Telephone number: ", card.telephone);
  AskNumber(session, "Credit line: ", card.creditLine);
  AskNumber(session, "Credit card annual fee: ", card.annualFee);
  return true;
}

// Appends the typed cards as one step: after a device error the retry saves every card again
// from the first, so nothing typed is lost and nothing is written twice.
void SaveCards(Session& session) {
  SaveAsOneStep(session.channels, session.trap, [&] {
    OpenDataFile(session.channels, session.trap, session.dataPath, OpenMode::kAppend);
    for (int slot = 1; slot <= MaxCards; ++slot) {
      if (IsEndMark(session.cards[slot].cardName)) break;
      WriteCard(session.channels, session.trap, session.cards[slot]);
    }
    session.channels.CloseAllChannels();
  });
}

}  // namespace

void AddCards(Session& session) {
  TextScreen& screen = session.screen;
  int entryNumber = 1;
  screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
  PageHeader(screen, "Type END to exit", 35);
  screen.SetTextViewport(4, 24);
  while (entryNumber <= MaxCards) {
    if (!TypeCard(session, entryNumber)) break;
    screen.PrintLine("Is data correct (Y/N)");
    std::string key = WaitForKey(screen);
    if (key == "Y" || key == "y") {
      ++entryNumber;
    } else {
      screen.PrintLine();
      screen.PrintLine(" Re-enter data ");
    }
  }
  screen.SetTextViewport(1, 25);
  InsertDiskPrompt(session);
  SaveCards(session);
  ReturnToMenu(session);
}

}  // namespace twk
