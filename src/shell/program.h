#pragma once
// The whole run on a console the entry point has set up: start-up, data path, the menu loop,
// and every way the program can end.

#include <array>
#include <string>
#include <vector>

#include "console/error_trap.h"
#include "shell/conflict_box.h"
#include "shell/main_menu.h"

namespace twk {

// Runs the program to its end and returns how it ended: the lines to show again once the
// terminal is back to normal (a report or "*Break*"; none after menu choice 7 or when the host
// ends it), the exit status, and the signal that ended it, if one did. On an abnormal end no
// channel is committed. Never throws for an end of the program. With `merge`, conflict copies
// beside the register are offered for merging right after the data path (OfferMerge).
ProgramEnd RunProgram(TextScreen& screen, ChannelTable& channels, ErrorTrap& trap,
                      const std::array<MenuEntry, 6>& operations, ConflictMerge* merge = nullptr);

}  // namespace twk
