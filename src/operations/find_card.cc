/*
 * Asks for a card name, then reads the data file record by record into the session's card table
 * and stops at each exact match to ask whether it is the wanted one. A yes closes the channels and
 * goes straight to the menu. After other keys the scan runs on to the end of the file or of the
 * table, which both show the same closing message and pause.
 */
#include "operations/find_card.h"

#include <string>

#include "console/line_input.h"
#include "records/data_file.h"
#include "shell/boxes.h"
#include "shell/card_detail.h"
#include "shell/main_menu.h"

namespace twk {

namespace {

// The closing pause after an unsuccessful search (a count of 2000).
constexpr int kEndPauseMs = 1400;

}  // namespace

void FindCard(Session& session) {
  TextScreen& screen = session.screen;
  ErrorTrap& trap = session.trap;
  ChannelTable& channels = session.channels;

  screen.ClearScreen();
  screen.Locate(12, 20);
  std::string searchName;
  InputLine(screen, "Enter credit card name: ", false, searchName);
  OpenDataFile(channels, trap, session.dataPath, OpenMode::kInput);

  bool atEnd = AtEndOfDataFile(channels, trap);
  // Slots start at 1 and advance on each record, matching or not, so the third record read is in
  // slot 3.
  for (int slot = 1; !atEnd && slot <= MaxCards; ++slot) {
    ReadCard(channels, trap, session.cards[slot]);
    if (session.cards[slot].cardName == searchName) {
      PageHeader(screen, "Display Specific Record", 28);
      ShowCardDetail(session, slot);
      MessageBox(screen, 20, 28, " Is this the record Y/N: ");
      const std::string key = WaitForKey(screen);
      if (key == "Y" || key == "y") {
        trap.Step([&] { channels.CloseAllChannels(); });
        ReturnToMenu(session);
        return;
      }
      // Any key but N leaves the box colours in force.
      if (key == "N" || key == "n")
        screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
    }
    atEnd = AtEndOfDataFile(channels, trap);
    if (atEnd) break;
    screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
  }

  screen.Locate(17, 34);
  screen.PrintLine("End of File.");
  trap.Step([&] { channels.CloseAllChannels(); });
  screen.Pause(kEndPauseMs);
  ReturnToMenu(session);
}

}  // namespace twk
