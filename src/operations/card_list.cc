/*
 * Reads cards one at a time from the data file on channel 1 and prints each on channel 2 before
 * the next is read. The titles, each card line and the closing lines are separate trap steps, so a
 * retry repeats one line and not the list. The output choice decides the heading, the page pauses
 * and the final form feed. Every way out closes the channels before ReturnToMenu.
 */
#include "operations/card_list.h"

#include <array>
#include <source_location>
#include <string>
#include <string_view>

#include "records/data_file.h"
#include "shell/boxes.h"
#include "shell/device_prompts.h"
#include "shell/main_menu.h"

namespace twk {

namespace {

constexpr int kCardsPerPage = 10;

// Any choice other than P or p counts as the screen.
bool ToPrinter(const Session& session) {
  return session.outputChoice == "P" || session.outputChoice == "p";
}

// Each printed line is one step: after a printer error it is printed again from its start.
// This one prints the column titles or their underlines, four texts at the list's columns; each
// is a step of its own place (`where`) in the report.
void PrintColumns(Session& session, const std::array<std::string_view, 4>& texts,
                  std::source_location where = std::source_location::current()) {
  // The default `where` is evaluated at the call, so the two calls in ListHeader count as two
  // places; without passing it on, both would share the place of this Step.
  ChannelTable& out = session.channels;
  session.trap.Step(
      [&] {
        out.PrintText(2, texts[0]);
        out.PrintText(2, Tab{28});
        out.PrintText(2, texts[1]);
        out.PrintText(2, Tab{47});
        out.PrintText(2, texts[2]);
        out.PrintText(2, Tab{70});
        out.PrintLine(2, texts[3]);
      },
      where);
}

void ListHeader(Session& session) {
  ChannelTable& out = session.channels;
  if (ToPrinter(session)) {
    session.trap.Step([&] {
      out.PrintText(2, Tab{30});
      out.PrintLine(2, "Credit cards on file");
    });
    session.trap.Step([&] { out.PrintLine(2); });
  } else {
    PageHeader(session.screen, "Credit Cards on File", 30);
  }
  PrintColumns(session, {"Name", "Account #", "Expiration date", "Credit Line"});
  PrintColumns(session, {"----", "---------", "---------------", "-----------"});
}

void PrintListLine(Session& session, const CardRecord& card) {
  ChannelTable& out = session.channels;
  session.trap.Step([&] {
    out.PrintText(2, card.cardName);
    out.PrintText(2, Tab{28});
    out.PrintText(2, card.accountNumber);
    // Column 53 sets a short date such as 1/84 near the middle of its title, which spans columns
    // 47 to 61.
    out.PrintText(2, Tab{53});
    out.PrintText(2, card.expirationDate);
    out.PrintText(2, Tab{72});
    out.PrintLine(2, Using{session.moneyFormatLong, card.creditLine});
  });
}

// The pause between screen pages. True to go on with a fresh page, false for Esc.
bool PageGoesOn(Session& session) {
  TextScreen& screen = session.screen;
  MessageBox(screen, 21, 18, " Press ENTER to continue - ESCAPE key to exit ");
  // Keys other than Enter and Esc are ignored and the wait starts again.
  for (;;) {
    std::string key = screen.AwaitKey();
    if (key == "\r") return true;
    if (key == "\x1b") return false;
  }
}

}  // namespace

void CardList(Session& session) {
  TextScreen& screen = session.screen;
  ChannelTable& channels = session.channels;
  screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
  ChooseOutputDevice(session);
  OpenDataFile(channels, session.trap, session.dataPath, OpenMode::kInput);
  ListHeader(session);
  int linesOnPage = 0;
  // Testing for the end before the first read lets an empty file go straight to the closing lines.
  if (!AtEndOfDataFile(channels, session.trap)) {
    for (int slot = 1; slot <= MaxCards; ++slot) {
      // Tested before a read, so the pause comes only when another card follows: ten cards end
      // without it, while an eleventh finds linesOnPage at 10 and waits.
      if (linesOnPage >= kCardsPerPage && !ToPrinter(session)) {
        if (!PageGoesOn(session)) {
          // Each close is its own step, so a retry of the second does not close channel 1 again.
          session.trap.Step([&] { channels.CloseChannel(1); });
          session.trap.Step([&] { channels.CloseChannel(2); });
          ReturnToMenu(session);
          return;
        }
        screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
        ListHeader(session);
        linesOnPage = 0;
      }
      // Overwrites the session's card in this slot; slots count from 1.
      ReadCard(channels, session.trap, session.cards[slot]);
      PrintListLine(session, session.cards[slot]);
      ++linesOnPage;
      if (AtEndOfDataFile(channels, session.trap)) break;
    }
  }
  session.trap.Step([&] { channels.PrintLine(2); });
  session.trap.Step([&] {
    channels.PrintText(2, Tab{34});
    channels.PrintLine(2, "End of file.");
  });
  if (ToPrinter(session)) session.trap.Step([&] { channels.PrintLine(2, "\f"); });
  session.trap.Step([&] { channels.CloseAllChannels(); });
  MessageBox(screen, 21, 26, " Press ENTER to continue. ");
  WaitForEnter(screen);
  ReturnToMenu(session);
}

}  // namespace twk
