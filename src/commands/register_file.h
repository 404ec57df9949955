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
  // Takes the program's shared lock for the whole pass.
  void ForEachCard(const std::function<void(const CardRecord&)>& each);

  // Appends `cards` under the program's exclusive lock (a new file is 0600), whole or not at
  // all: after a failure the file is as it was.
  void Append(std::span<const CardRecord> cards);

 private:
  CommandHost& host_;
  std::string name_;
};

}  // namespace twk
