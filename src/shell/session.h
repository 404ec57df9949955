#pragma once
// The program-wide state that the main menu and the card operations share.

#include <string>

#include "console/channels.h"
#include "console/error_trap.h"
#include "console/text_screen.h"
#include "records/card_table.h"

namespace twk {

// Made once per run by RunProgram; the menu hands it to every operation.
struct Session {
  TextScreen& screen;
  ChannelTable& channels;
  ErrorTrap& trap;
  CardTable cards{};
  std::string dataPath{};
  std::string outputChoice{};           // "S", "s", "P" or "p"
  std::string printerDevice = "LPT1:";  // "LPT1:", "LPT2:" or "LPT3:"
  std::string moneyFormatLong{};        // "$#####.##", set at start-up
  std::string moneyFormatShort{};       // "$###.##"
};

// A card operation run from the main menu; it ends with ReturnToMenu and returns.
using Operation = void (*)(Session&);

}  // namespace twk
