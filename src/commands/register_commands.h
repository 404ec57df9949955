#pragma once
// The commands that move cards out of and into a register.

#include <span>
#include <string>

#include "commands/command_line.h"

namespace twk {

// export [--format csv|json|bitwarden|keepass] [--output FILE] [DATA_PATH]: every card of the data
// file on `out`, or in FILE, a new file (0600) that replaces FILE only once complete. Throws
// UsageError and CommandFailure; returns kCommandDone.
int ExportCommand(std::span<const std::string> args, CommandHost& host);

// import [--format csv] FILE [DATA_PATH]: appends the cards of CSV file FILE (the export's
// columns, its header row first) to the data file, all or none; a row that a card cannot hold
// names the row, the field and why. Throws UsageError and CommandFailure; returns kCommandDone.
int ImportCommand(std::span<const std::string> args, CommandHost& host);

}  // namespace twk
