#include "shell/device_prompts.h"

#include <cmath>

namespace twk {

void ChooseOutputDevice(Session& session) {
  session.outputChoice = "S";
  session.trap.Step([&] { session.channels.OpenChannel("SCRN:", 2, OpenMode::kOutput); });
}

void InsertDiskPrompt(Session& session) {
  session.screen.SetColor(14, 0, 0);
}

void PrinterReadyPrompt(Session& session) {
  session.screen.SetColor(14, 4);
}

void PrinterReadyPromptWithNotice(Session& session) {
  session.screen.SetColor(14, 0, 0);
}

void ChoosePrinter(Session& session) {
  session.printerDevice = "LPT1:";
  session.screen.SetColor(14, 0, 0);
}

int CentredColumn(std::string_view text) {
  // Halves go to the even neighbour, as every conversion to a whole number does.
  return static_cast<int>(std::nearbyint((80.0 - static_cast<double>(text.size())) / 2.0));
}

}  // namespace twk
