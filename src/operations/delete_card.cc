#include "operations/delete_card.h"

#include <optional>
#include <string>

#include "console/line_input.h"
#include "records/card_table.h"
#include "records/data_file.h"
#include "shell/boxes.h"
#include "shell/card_detail.h"
#include "shell/device_prompts.h"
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
  // Where the bytes after the last record read begin: after the 50th kept record, or where a
  // byte 26 ended the reads. Everything from there to the file's last byte is copied unchanged
  // behind the kept records, so a delete loses nothing it did not show.
  ChannelMark rest;
  // The file that was read: the rewrite replaces only that one.
  FileStamp read;
};

Search SearchAndAsk(Session& session, const std::string& searchName) {
  TextScreen& screen = session.screen;
  ErrorTrap& trap = session.trap;
  ChannelTable& channels = session.channels;
  Search search;

  OpenDataFile(channels, trap, session.dataPath, OpenMode::kInput);
  trap.Step([&] { search.read = channels.Stamp(1); });
  bool atEnd = AtEndOfDataFile(channels, trap);
  if (atEnd) trap.Step([&] { search.rest = channels.Mark(1); });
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
      screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
      deleted = IsYes(search.deleteAnswer);
    }
    atEnd = AtEndOfDataFile(channels, trap);
    if (atEnd) {
      search.keptCount = deleted ? slot - 1 : slot;
      trap.Step([&] { search.rest = channels.Mark(1); });
      break;
    }
    screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
    if (deleted) continue;
    if (slot == MaxCards) {
      // The table is full: everything after it goes back into the file as it stands.
      search.keptCount = MaxCards;
      trap.Step([&] { search.rest = channels.Mark(1); });
      break;
    }
    ++slot;
  }

  screen.Locate(17, 34);
  screen.PrintLine("End of File.");
  trap.Step([&] { channels.CloseAllChannels(); });
  return search;
}

// The data file written again from the table, then the rest of the old file. One step: after
// a device error the whole file is written again, and the old file stays until the new one is
// complete. False, with nothing written, when another program has changed the file since the
// search read it: the table would undo that change.
bool Rewrite(Session& session, const Search& search) {
  ChannelTable& channels = session.channels;
  bool unchanged = true;
  SaveAsOneStep(channels, session.trap, [&] {
    // The old file, open again on channel 2 to its physical end where the rest begins, is
    // replaced by channel 1 and gives it the rest in blocks (nothing when the reads ended at the
    // file's end).
    channels.OpenChannel(DataFileName(session.dataPath), 2, OpenMode::kInput, FileEnd::kPhysical);
    unchanged = channels.Stamp(2) == search.read;
    if (!unchanged) {
      channels.CloseAllChannels();
      return;
    }
    const ChannelMark rest{.offset = search.rest.offset, .moreData = true};
    channels.Rewind(2, rest);
    // A rest of end marks only is dropped, as every rewrite writes none; one that holds
    // anything else is kept whole.
    bool endMarksOnly = true;
    while (const std::optional<std::uint8_t> b = channels.ReadByte(2)) {
      if (*b != 26) {
        endMarksOnly = false;
        break;
      }
    }
    channels.Rewind(2, rest);
    channels.OpenReplacement(1, 2);
    for (int slot = 1; slot <= search.keptCount; ++slot)
      WriteCard(channels, session.trap, session.cards[slot]);
    if (!endMarksOnly) channels.CopyRest(2, 1);
    channels.CloseAllChannels();
  });
  return unchanged;
}

}  // namespace

void DeleteCard(Session& session) {
  TextScreen& screen = session.screen;
  screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
  screen.ClearScreen();
  screen.Locate(12, 20);
  std::string searchName;
  InputLine(screen, "Enter credit card name: ", false, searchName);

  const Search search = SearchAndAsk(session, searchName);
  if (!Rewrite(session, search)) {
    screen.Locate(16, 22);
    FileChangedPrompt(session);
    ReturnToMenu(session);
    return;
  }

  if (IsYes(search.deleteAnswer)) {
    screen.Locate(16, 33);
    screen.PrintLine("Record Deleted");
  }
  MessageBox(screen, 20, 28, " Press ENTER to continue ");
  WaitForEnter(screen);
  ReturnToMenu(session);
}

}  // namespace twk
