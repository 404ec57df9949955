#include "shell/startup.h"

#include <vector>

#include "shell/boxes.h"
#include "shell/device_error_handler.h"

namespace twk {

namespace {

// Long enough to watch each line unfold, short enough that the title takes under a second.
constexpr int kRevealStepMs = 6;

struct TitleLine {
  std::string_view text;
  int row;
};

// Every text has an even length, so the reveal shows all of it.
constexpr TitleLine kTitle[] = {
    {" TALLYWICK  ", 11},
    {"   Version 3.2  ", 13},
    {"  A private register of your credit cards ", 16},
    {" Lost a card? One letter tells its issuer ", 18},
    {"   Press SpaceBar to continue   ", 22},
};

}  // namespace

void RevealLine(TextScreen& screen, std::string_view text, int row) {
  const int length = static_cast<int>(text.size());
  for (int k = 1; 2 * k <= length; ++k) {
    screen.Locate(row, 40 - k);
    screen.PrintText(text.substr(0, k));
    screen.PrintLine(text.substr(length - k));
    screen.Pause(kRevealStepMs);
  }
}

void StartUp(Session& session) {
  TextScreen& screen = session.screen;
  InstallDeviceErrorHandler(session);
  screen.SelectTextScreen();
  screen.SetColor(Colour::kYellow, Colour::kRed, Colour::kRed);
  screen.ClearScreen();
  DrawBox(screen, 5, 12, 54, std::vector<BoxRow>(13));
  for (const TitleLine& line : kTitle) RevealLine(screen, line.text, line.row);
  while (screen.AwaitKey() != " ") {
  }
  session.cards = CardTable{};
  screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
  screen.ClearScreen();
  session.moneyFormatLong = "$#####.##";
  session.moneyFormatShort = "$###.##";
}

}  // namespace twk
