#include "operations/delete_card.h"

#include <string>

#include "console/line_input.h"
#include "records/data_file.h"
#include "shell/boxes.h"
#include "shell/card_detail.h"
#include "shell/main_menu.h"

namespace twk {

namespace {

bool IsYes(const std::string& answer) {
  return answer == "y" || answer == "Y";
}

// What the search leaves for the rewrite.
struct Search {
  std::string deleteAnswer = "n";
  int keptCount = 0;
  // The bytes after the 50th kept record, copied unchanged behind the kept records; such
  // records are not offered for deletion.
  std::string rest;
};

// Every byte left on channel 1. It is held here because the rewrite replaces the very file
// it comes from, which cannot be open for input and output at once.
std::string ReadRest(ChannelTable& channels, ErrorTrap& trap) {
  std::string rest;
  bool atEnd = false;
  while (!atEnd) {
    trap.Step([&] { rest += channels.ReadChars(1, 1); });
    trap.Step([&] { atEnd = channels.AtEndOfFile(1); });
  }
  return rest;
}

Search SearchAndAsk(Session& session, const std::string& searchName) {
  TextScreen& screen = session.screen;
  ErrorTrap& trap = session.trap;
  ChannelTable& channels = session.channels;
  Search search;

  OpenDataFile(channels, trap, session.dataPath, OpenMode::kInput);
  bool atEnd = false;
  trap.Step([&] { atEnd = channels.AtEndOfFile(1); });
  int slot = 1;
  while (!atEnd) {
    ReadCard(channels, trap, session.cards[slot]);
    bool deleted = false;
    if (session.cards[slot].cardName == searchName) {
      PageHeader(screen, "Record Deletion", 33);
      ShowCardDetail(session, slot);
      MessageBox(screen, 20, 27, " Delete this record Y/N:   ");
      screen.Locate(21, 52);
      InputLine(screen, " ", false, search.deleteAnswer);
      screen.SetColor(14, 0, 0);
      deleted = IsYes(search.deleteAnswer);
    }
    trap.Step([&] { atEnd = channels.AtEndOfFile(1); });
    if (atEnd) {
      search.keptCount = deleted ? slot - 1 : slot;
      break;
    }
    screen.SetColor(14, 0, 0);
    if (deleted) continue;
    if (slot == MaxCards) {
      // The table is full: everything after it goes back into the file as it stands.
      search.keptCount = MaxCards;
      search.rest = ReadRest(channels, trap);
      break;
    }
    ++slot;
  }

  screen.Locate(17, 34);
  screen.PrintLine("End of File.");
  trap.Step([&] { channels.CloseAllChannels(); });
  return search;
}

// The data file written again from the table. One step: after a device error the whole file
// is written again, and the old file stays until the new one is complete.
void Rewrite(Session& session, const Search& search) {
  ChannelTable& channels = session.channels;
  session.trap.Step([&] {
    channels.AbandonAllChannels();
    OpenDataFile(channels, session.trap, session.dataPath, OpenMode::kOutput);
    for (int slot = 1; slot <= search.keptCount; ++slot)
      WriteCard(channels, session.trap, session.cards[slot]);
    if (!search.rest.empty()) channels.PrintText(1, search.rest);
    channels.CloseAllChannels();
  });
}

}  // namespace

void DeleteCard(Session& session) {
  TextScreen& screen = session.screen;
  screen.SetColor(14, 0, 0);
  screen.ClearScreen();
  screen.Locate(12, 20);
  std::string searchName;
  InputLine(screen, "Enter credit card name: ", false, searchName);

  const Search search = SearchAndAsk(session, searchName);
  Rewrite(session, search);

  if (IsYes(search.deleteAnswer)) {
    screen.Locate(16, 33);
    screen.PrintLine("Record Deleted");
  }
  MessageBox(screen, 20, 28, " Press ENTER to continue ");
  WaitForEnter(screen);
  ReturnToMenu(session);
}

}  // namespace twk
