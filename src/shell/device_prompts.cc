/*
 * Puts the questions that come before disk or printer work and leaves the answers in the session:
 * the output choice, the printer's device name and an open channel 2. ChooseOutputDevice runs the
 * others in order; for a printer the name must be chosen before the channel is opened. Boxes and
 * clears take the colours in force, so the order of SetColor and ClearScreen matters throughout.
 */
#include "shell/device_prompts.h"

#include "console/line_input.h"
#include "shell/boxes.h"

namespace twk {

namespace {

// The red box of rows 11-13, columns 23-57 that the printer questions stand in.
void PrinterBox(TextScreen& screen) {
  QuestionBox(screen, 11, 23, 33);
}

// The printer box with its question, then the wait for Enter; the colours stay yellow on red.
void AskPrinterReady(TextScreen& screen) {
  PrinterBox(screen);
  screen.PrintLine("Turn on printer and press ENTER");
  WaitForEnter(screen);
}

}  // namespace

void ChooseOutputDevice(Session& session) {
  TextScreen& screen = session.screen;
  screen.ClearScreen();
  MessageBox(screen, 11, 20, " Send output to [S]creen or [P]rinter ");
  // Any other key is dropped and the box stays as drawn.
  for (;;) {
    std::string key = screen.AwaitKey();
    if (key == "S" || key == "s") {
      session.outputChoice = key;
      session.trap.Step([&] { session.channels.OpenChannel("SCRN:", 2, OpenMode::kOutput); });
      // The colours are still yellow on red from MessageBox, so the disk box is red here; the
      // printer branch has gone back to black by then.
      InsertDiskPrompt(session);
      return;
    }
    if (key == "P" || key == "p") {
      session.outputChoice = key;
      // ChoosePrinter clears before it sets a colour, so without this its first clear would fill
      // the screen with red.
      screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
      ChoosePrinter(session);
      InsertDiskPrompt(session);
      PrinterReadyPromptWithNotice(session);
      // Opened last, when printerDevice is set and the user has confirmed that the printer is on.
      session.trap.Step(
          [&] { session.channels.OpenChannel(session.printerDevice, 2, OpenMode::kOutput); });
      return;
    }
  }
}

void InsertDiskPrompt(Session& session) {
  TextScreen& screen = session.screen;
  static constexpr BoxRow kMessage[] = {BoxRow{"Insert data disk - press enter", 25}};
  DrawBox(screen, 15, 23, 33, kMessage);
  WaitForEnter(screen);
  screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
}

void PrinterReadyPrompt(Session& session) {
  TextScreen& screen = session.screen;
  screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
  screen.ClearScreen();
  AskPrinterReady(screen);
}

void PrinterReadyPromptWithNotice(Session& session) {
  TextScreen& screen = session.screen;
  screen.ClearScreen();
  AskPrinterReady(screen);
  // AskPrinterReady leaves red in force, so black is set again before this clear.
  screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
  screen.ClearScreen();
  screen.Locate(12, 28);
  screen.PrintLine("Please wait......Printing");
}

void ChoosePrinter(Session& session) {
  TextScreen& screen = session.screen;
  for (;;) {
    screen.ClearScreen();
    PrinterBox(screen);
    // A float keeps fractions apart: 2.5 equals none of the three numbers and the box is drawn
    // again, where an integer would have lost the difference.
    float number = 0;
    session.trap.Step([&] { InputLine(screen, "Use Printer Number [ 1 - 3 ]:", false, number); });
    screen.SetColor(Colour::kYellow, Colour::kBlack, Colour::kBlack);
    if (number == 1 || number == 2 || number == 3) {
      // The cast drops the decimals that to_string writes for a float, so 2 gives "LPT2:" and not
      // "LPT2.000000:".
      session.printerDevice = "LPT" + std::to_string(static_cast<int>(number)) + ":";
      return;
    }
  }
}

void FileChangedPrompt(Session& session) {
  std::string reply;
  InputLine(session.screen, "FILE CHANGED SINCE READ. PRESS ENTER.", false, reply);
}

}  // namespace twk
