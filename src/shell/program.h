#pragma once
// The whole run on a console the entry point has set up: start-up, data path, the menu loop,
// and every way the program can end.

#include <array>
#include <string>
#include <vector>

#include "shell/main_menu.h"

namespace twk {

// Runs the program to its end and returns the lines to show again once the terminal is back
// to normal (a report or "*Break*"; none after menu choice 7 or when the host ends it). On an
// abnormal end no channel is committed. Never throws for an end of the program.
std::vector<std::string> RunProgram(TextScreen& screen, ChannelTable& channels, ErrorTrap& trap,
                                    const std::array<MenuEntry, 6>& operations);

}  // namespace twk
