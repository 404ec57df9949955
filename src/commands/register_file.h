#pragma once
// The data file of a data path as the commands use it: on a channel table of its own, with no
// screen and no printer, so the same names, locks and reading rules apply as in the program.
// Every failure is a CommandFailure naming the data file.

#include <functional>
#include <span>
#include <string>

#include "commands/command_line.h"
#include "records/card_table.h"

namespace twk {

class RegisterFile {
 public:
  // `dataPath` is what would be typed at the data-path prompt; the file is TWK.DAT right
  // after it.
  RegisterFile(CommandHost& host, const std::string& dataPath);

  // The data file's name as the failures give it ("/home/me/cards/TWK.DAT").
  const std::string& name() const { return name_; }

  // Reads every card of the file in order, up to its first byte 26, and hands each to `each`.
  // Takes the program's shared lock for the whole pass. A missing file is a failure, or no
  // cards when `missingIsEmpty`.
  void ForEachCard(const std::function<void(const CardRecord&)>& each, bool missingIsEmpty = false);

  // Appends the cards that `next` gives, until it returns false, under the program's exclusive
  // lock (a new file is 0600), whole or not at all: after a failure, of the disk or thrown by
  // `next`, the file is as it was. Each card is written as it comes, so the cards are never
  // held together.
  void Append(const std::function<bool(CardRecord* card)>& next);

 private:
  CommandHost& host_;
  std::string name_;
};

}  // namespace twk
