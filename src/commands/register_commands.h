#pragma once
// The commands that move cards out of and into a register.

#include <span>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "records/card_merge.h"

namespace twk {

// export [--format csv|json|bitwarden|keepass] [--output FILE] [DATA_PATH]: every card of the data
// file on `out`, or in FILE, a new file (0600) that replaces FILE only once complete. Throws
// UsageError and CommandFailure; returns kCommandDone.
int ExportCommand(std::span<const std::string> args, CommandHost& host);

// import [--format csv|keepass] [--group NAME] FILE [DATA_PATH]: appends the cards of FILE to
// the data file, all or none: a CSV file with the export's columns (its header row first), or
// the entries of group NAME (TALLYWICK) of a KeePass XML file. A row or entry that a card
// cannot hold names itself, the field and why. Throws UsageError and CommandFailure; returns
// kCommandDone.
int ImportCommand(std::span<const std::string> args, CommandHost& host);

// merge [--dry-run] [DATA_PATH]: merges the conflict copies of TWK.DAT that sync engines left
// beside it (see MergeConflictCopies) and says what it did, one line each, on `out`; with
// --dry-run what it would do. Throws UsageError and CommandFailure; returns kCommandDone.
int MergeCommand(std::span<const std::string> args, CommandHost& host);

// Appends to the data file of `dataPath` the cards of its conflict copies that it lacks (see
// PlanMerge), all at once, and only then removes the copies; with `dryRun` it reads and writes
// nothing else. Copies of TWK.ENC are named in the report and left alone. Throws
// CommandFailure naming the file that failed: the register is then as it was, unless the
// failure is a copy that could not be removed after the cards were written.
MergeReport MergeConflictCopies(CommandHost& host, const std::string& dataPath, bool dryRun);

// The report as the merge command prints it: each copy, the names of the cards it adds (never
// their numbers) and what becomes of it; `registerName` names TWK.DAT when there is no copy.
std::vector<std::string> MergeLines(const MergeReport& report, const std::string& registerName);

}  // namespace twk
