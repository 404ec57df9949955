#include <algorithm>
#include <array>
#include <ostream>

#include "commands/arguments.h"
#include "commands/command_errors.h"
#include "commands/register_commands.h"
#include "commands/register_file.h"
#include "console/error.h"
#include "platform/text/utf8_text.h"
#include "records/conflict_copies.h"

namespace twk {

namespace {

std::vector<CardRecord> CardsOf(RegisterFile& file) {
  std::vector<CardRecord> cards;
  file.ForEachCard([&](const CardRecord& card) { cards.push_back(card); });
  return cards;
}

}  // namespace

MergeReport MergeConflictCopies(CommandHost& host, const std::string& dataPath, bool dryRun) {
  RegisterFile data(host, dataPath);
  ConflictCopies found;
  if (ErrorCode code = FindConflictCopies(host.disk, host.drives, data.dataPath(), &found)) {
    throw CommandFailure(data.name(), std::string(ErrorMessage(code)));
  }
  MergeReport report;
  report.copies = found.registers;
  report.encoded = found.encoded;
  if (found.registers.empty()) {
    data.SweepTemporaries();
    return report;
  }
  const std::vector<CardRecord> cards = CardsOf(data);
  std::vector<RegisterFile> files;
  std::vector<std::vector<CardRecord>> copies;
  for (const std::string& name : found.registers) {
    files.emplace_back(host, data.dataPath(), found.directory + "/" + name);
    copies.push_back(CardsOf(files.back()));
  }
  report.added = PlanMerge(cards, copies);
  if (dryRun) return report;
  if (!report.added.empty()) {
    // The plan rests on what was read: a register replaced since (the engine brought another
    // machine's version) gets nothing, and the merge is to be run again.
    std::size_t next = 0;
    data.Append(
        [&](CardRecord* card) {
          if (next == report.added.size()) return false;
          *card = report.added[next++].card;
          return true;
        },
        &data.read());
  }
  report.written = true;
  // Every card of the copies is in the register now, so a copy holds nothing it lacks; one
  // that changed since it was read is kept, for the next merge.
  for (RegisterFile& copy : files) report.kept.push_back(copy.RemoveIfUnchanged());
  return report;
}

std::vector<std::string> MergeLines(const MergeReport& report, const std::string& registerName) {
  std::vector<std::string> lines;
  const bool done = report.written;
  if (report.copies.empty() && report.encoded.empty()) {
    lines.push_back("no conflict copies beside " + registerName);
  }
  for (std::size_t copy = 0; copy < report.copies.size(); ++copy) {
    const auto added = std::count_if(report.added.begin(), report.added.end(),
                                     [&](const AddedCard& card) { return card.copy == copy; });
    lines.push_back(std::string(done ? "merged " : "would merge ") + report.copies[copy] + ": " +
                    std::to_string(added) + (added == 1 ? " card" : " cards") +
                    (done ? " added" : " to add"));
    for (const AddedCard& card : report.added) {
      if (card.copy != copy) continue;
      lines.push_back(
          "  " + Cp437ToUtf8(card.card.cardName) +
          (card.otherVersionKept ? " (another card has this name and number: both kept)" : ""));
    }
    if (!done) {
      lines.push_back("would remove " + report.copies[copy]);
    } else if (report.kept[copy].empty()) {
      lines.push_back("removed " + report.copies[copy]);
    } else {
      lines.push_back("kept " + report.copies[copy] + ": " + report.kept[copy] + "; merge again");
    }
  }
  for (const std::string& name : report.encoded) {
    lines.push_back("not merged, an encoded file: " + name);
  }
  return lines;
}

int MergeCommand(std::span<const std::string> args, CommandHost& host) {
  // --dry-run is the one option; it takes no value.
  std::vector<std::string> rest;
  bool dryRun = false;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--dry-run") {
      dryRun = true;
      continue;
    }
    if (arg == "--") options = false;
    rest.push_back(arg);
  }
  const CommandArguments parsed(rest, {});
  const std::string dataPath = parsed.FinalOperand(0);
  const MergeReport report = MergeConflictCopies(host, dataPath, dryRun);
  for (const std::string& line : MergeLines(report, RegisterFile(host, dataPath).name())) {
    host.out << line << "\n";
  }
  // The cards are in, but a copy that still stands is a failure to say.
  int status = kCommandDone;
  for (std::size_t copy = 0; copy < report.kept.size(); ++copy) {
    if (report.kept[copy].empty()) continue;
    host.err << "tallywick: " << report.copies[copy] << ": " << report.kept[copy] << "\n";
    status = kCommandFailed;
  }
  return status;
}

}  // namespace twk
