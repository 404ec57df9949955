/*
 * Prints a letter reporting a lost card for each record the user picks. The sender's details are
 * typed once, before the data file is opened, and go into all letters of the run, while the kind
 * of loss is asked anew for each card. The main loop reads one record, shows it, asks, and prints
 * before it reads the next, so the data file stays open on its own channel while the printer
 * channel opens and closes beside it.
 */
#include "operations/lost_card_letter.h"

#include <string>
#include <vector>

#include "console/line_input.h"
#include "records/data_file.h"
#include "shell/boxes.h"
#include "shell/card_detail.h"
#include "shell/device_prompts.h"
#include "shell/main_menu.h"

namespace twk {

namespace {

// The closing pause (a count of 1000).
constexpr int kEndPauseMs = 700;

// The texts are printed as typed; the date too is plain text that is not checked here.
struct Sender {
  std::string name;
  std::string street;
  std::string city;
  std::string stateZip;
  std::string date;
};

// The length in bytes, as an int so that the Tab columns below are computed in signed arithmetic.
int Length(const std::string& text) {
  return static_cast<int>(text.size());
}

// The 34 lines of one letter, each a list of print items.
std::vector<std::vector<PrintItem>> LetterLines(const Sender& sender, const CardRecord& card,
                                                const std::string& lossKind) {
  // Subtracting the length from a fixed column lines the texts up on the right: a 20-byte street
  // gets Tab{55} and a 12-byte one Tab{63}, and both end at the same place. The city line starts
  // from 74 because of the space it adds: 10 bytes of city and 8 of state and zip give Tab{56},
  // and 56 + 19 is again 75. The closing form feed ejects the page, so the next letter starts on a
  // new sheet.
  return {
      {},
      {Tab{75 - Length(sender.street)}, sender.street},
      {Tab{74 - Length(sender.city) - Length(sender.stateZip)}, sender.city, " ", sender.stateZip},
      {Tab{75 - Length(sender.date)}, sender.date},
      {Tab{5}, card.cardName},
      {Tab{5}, card.companyAddress},
      {Tab{5}, card.cityStateZip},
      {},
      {Tab{5}, "RE: Account # ", card.accountNumber},
      {},
      {Tab{5}, "Dear Sir:"},
      {},
      {Tab{10}, "In regard to the above account, I am reporting that my card was"},
      {},
      {Tab{5}, lossKind, " on or about the above date."},
      {},
      {},
      {Tab{10}, "Please take any necessary action to insure that there is no"},
      {},
      {Tab{5}, "unauthorized use of this card, and please issue a replacement as"},
      {},
      {Tab{5}, "soon as possible."},
      {},
      {},
      {Tab{10}, "Please contact me if additional information is needed."},
      {},
      {},
      {},
      {},
      {Tab{59}, "Sincerely yours,"},
      {},
      {},
      {Tab{75 - Length(sender.name)}, sender.name},
      {"\f"},
  };
}

// One letter as one print job: the printer channel is opened and closed around it. Each line
// is a step, so a line that fails part-way is printed again from its start.
void PrintLetter(Session& session, const Sender& sender, int slot, const std::string& lossKind) {
  ChannelTable& channels = session.channels;
  ErrorTrap& trap = session.trap;
  // Channel 2, because the data file is still open for reading on channel 1.
  trap.Step([&] { channels.OpenChannel(session.printerDevice, 2, OpenMode::kOutput); });
  for (const auto& line : LetterLines(sender, session.cards[slot], lossKind)) {
    trap.Step([&] {
      for (const PrintItem& item : line) channels.PrintText(2, item);
      channels.PrintLine(2);
    });
  }
  // Closes this channel alone; closing all of them would end the caller's scan of the data file.
  trap.Step([&] { channels.CloseChannel(2); });
}

void AskSender(TextScreen& screen, Sender& sender) {
  struct Prompt {
    int row;
    const char* text;
    std::string* target;
  };
  // Each target points into the caller's sender, so the answers are stored there directly.
  const Prompt prompts[] = {
      {8, "Your name: ", &sender.name},
      {10, "Street or post office: ", &sender.street},
      {12, "City: ", &sender.city},
      {14, "State & zip code: ", &sender.stateZip},
      {16, "Today's date (Ex: May 1 1990): ", &sender.date},
  };
  for (const Prompt& p : prompts) {
    screen.Locate(p.row, 20);
    InputLine(screen, p.text, false, *p.target);
  }
}

}  // namespace

void LostCardLetter(Session& session) {
  TextScreen& screen = session.screen;
  ChannelTable& channels = session.channels;
  ErrorTrap& trap = session.trap;

  screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
  PageHeader(screen, "Print Form Letter", 31);
  Sender sender;
  AskSender(screen, sender);
  screen.ClearScreen();
  ChoosePrinter(session);
  PrinterReadyPrompt(session);
  InsertDiskPrompt(session);

  OpenDataFile(channels, trap, session.dataPath, OpenMode::kInput);
  bool atEnd = AtEndOfDataFile(channels, trap);
  for (int slot = 1; !atEnd && slot <= MaxCards; ++slot) {
    CardRecord& card = session.cards[slot];
    // The name is read apart from the details so that the end of the file can be tested between
    // the two.
    ReadCardName(channels, trap, card);
    atEnd = AtEndOfDataFile(channels, trap);
    // A trailing name without the rest of a record is not shown.
    if (atEnd) break;
    ReadCardDetails(channels, trap, card);

    screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
    PageHeader(screen, "Print Form Letter", 31);
    ShowCardDetail(session, slot);
    MessageBox(screen, 20, 23, " Print letter for this Record Y/N:   ");
    screen.Locate(21, 58);
    std::string printAnswer;
    InputLine(screen, " ", false, printAnswer);
    screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);

    // Printing is the default: an empty answer or "x" prints, and an answer starting with N or n,
    // such as "no", skips the card.
    if (printAnswer.empty() || (printAnswer[0] != 'N' && printAnswer[0] != 'n')) {
      screen.ClearScreen();
      screen.Locate(12, 15);
      std::string lossKind;
      InputLine(screen, "Was card lost or distroyed: ", false, lossKind);
      // Leaves the cursor at row 15, column 1, where a printer prompt would appear.
      screen.PrintLine("");
      screen.PrintLine("");
      PrintLetter(session, sender, slot, lossKind);
    }
    // Tested before the next name is read, so a file that ends after a whole record ends the loop
    // here.
    atEnd = AtEndOfDataFile(channels, trap);
  }

  trap.Step([&] { channels.CloseAllChannels(); });
  screen.Locate(18, 35);
  screen.PrintLine("End of file");
  screen.Pause(kEndPauseMs);
  ReturnToMenu(session);
}

}  // namespace twk
