/*
 * Asks for the data path until it can be used, then runs the menu as an endless loop: draw, wait
 * for a digit, run that operation, draw again. Operations share the session and come back to the
 * loop by returning. The loop itself never returns; choice 7 leaves through ExitProgram.
 */
#include "shell/main_menu.h"

#include <string>
#include <vector>

#include "console/line_input.h"
#include "console/number_forms.h"
#include "records/data_file.h"
#include "shell/boxes.h"
#include "shell/passphrase_box.h"

namespace twk {

namespace {

constexpr std::string_view kExitEntry = "7 - Exit Program";

void DrawMenu(Session& session, const std::array<MenuEntry, 6>& operations) {
  TextScreen& screen = session.screen;
  screen.ClearScreen();
  screen.SetColor(Colour::kYellow, Colour::kRed);
  // A row's index is its screen row less 3, because the box's top edge is on row 2. The six
  // operations take rows 6, 8 and so on to 16, which are indexes 3 to 13.
  std::vector<BoxRow> rows(19);  // box rows 3 to 21
  rows[4 - 3] = {"*** MENU ***", 34};
  for (int i = 0; i < 6; ++i) rows[6 + 2 * i - 3] = {operations[i].text, 24};
  rows[18 - 3] = {kExitEntry, 24};
  rows[20 - 3] = {"Enter selection number:", 30};
  DrawBox(screen, 2, 12, 54, rows);
  screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
}

// The menu digit of a key, 0 for every key that is not 1 to 7.
int MenuChoice(const std::string& key) {
  float value = ParseNumber(key);
  // The range is tested before the cast cuts off any fraction, so 0 is left to mean no choice.
  if (value < 1 || value > 7) return 0;
  return static_cast<int>(value);
}

}  // namespace

void PromptDataPath(Session& session) {
  TextScreen& screen = session.screen;
  // Every refusal clears and asks afresh. The empty test comes first, so DataFileUnlocked is
  // called only once there is a path.
  do {
    screen.ClearScreen();
    QuestionBox(screen, 11, 5, 69);
    session.trap.Step(
        [&] { InputLine(screen, "Enter Drive & Path for Data File: ", false, session.dataPath); });
    // Settled before the loop's test, so the check for a sealed file already works with the final
    // path.
    session.dataPath = DataPathMeant(session.channels, session.dataPath);
    screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
  } while (session.dataPath.empty() || !DataFileUnlocked(session));
}

void MainMenu(Session& session, const std::array<MenuEntry, 6>& operations) {
  for (;;) {
    DrawMenu(session, operations);
    int choice = 0;
    while (choice == 0) choice = MenuChoice(session.screen.AwaitKey());
    // ExitProgram does not return, which keeps 7 from indexing past the six operations below.
    if (choice == 7) ExitProgram(session);
    operations[choice - 1].run(session);
  }
}

void ReturnToMenu(Session& session) {
  session.screen.ClearScreen();
  session.screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
}

void ExitProgram(Session& session) {
  // Closing runs as a step, so a device error here can still be prompted for and retried before
  // the program ends.
  session.trap.Step([&] { session.channels.CloseAllChannels(); });
  session.screen.SetColor(Colour::kBrightWhite, Colour::kBlack, Colour::kBlack);
  session.screen.ClearScreen();
  session.trap.EndProgram();
}

}  // namespace twk
