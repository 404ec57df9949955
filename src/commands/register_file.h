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
  // The same, but reads host file `readInstead` (a conflict copy beside TWK.DAT) by the same
  // rules; appends still go to TWK.DAT.
  RegisterFile(CommandHost& host, const std::string& dataPath, std::string readInstead);

  // The data path as the program takes the typed one (DataPathMeant).
  const std::string& dataPath() const { return dataPath_; }
  // The name the failures of reading give ("/home/me/cards/TWK.DAT", or the copy's path).
  const std::string& name() const { return name_; }

  // Reads every card of the file in order, up to its first byte 26, and hands each to `each`.
  // Takes the program's shared lock for the whole pass. A missing file is a failure, or no
  // cards when `missingIsEmpty`.
  void ForEachCard(const std::function<void(const CardRecord&)>& each, bool missingIsEmpty = false);
  // Where ForEachCardView may put the cards that have a bare line (ReadBareLines) as that
  // line, in file order among the others.
  class BareLines {
   public:
    virtual ~BareLines() = default;
    // Room for lines, at least kBareLineMost bytes.
    virtual std::span<char> Room() = 0;
    // The first `bytes` bytes of the last Room hold the lines of `cards` cards.
    virtual void Took(std::size_t bytes, long cards) = 0;
  };
  // ForEachCard with each card seen where it was read, valid during the call only; with
  // `bare`, a card that has a bare line goes there as that line instead.
  void ForEachCardView(const std::function<void(const CardView&)>& each,
                       bool missingIsEmpty = false, BareLines* bare = nullptr);

  // Appends the cards that `next` gives, until it returns false, under the program's exclusive
  // lock (a new file is 0600), whole or not at all: after a failure, of the disk or thrown by
  // `next`, the file is as it was. Each card is written as it comes, so the cards are never
  // held together.
  // With `unchangedSince` (a stamp of this file), the file must still be that one, or the append
  // writes nothing and fails saying so.
  void Append(const std::function<bool(CardRecord* card)>& next,
              const FileStamp* unchangedSince = nullptr);

  // The stamp of the file as the last ForEachCard read it.
  const FileStamp& read() const { return read_; }

  // Removes what a killed write left beside the file, as the first use of the file in any
  // command does; for a command that may end without using it. Failures are left to a use.
  void SweepTemporaries();

  // Removes the copy this reads instead of TWK.DAT when it is still the file that was last
  // read: "" when it is gone, else why it is kept (another program changed it since, the disk
  // refused).
  std::string RemoveIfUnchanged();

 private:
  CommandHost& host_;
  std::string dataPath_;
  std::string file_;  // the data file's name, as the channels open it
  std::string name_;
  std::string readInstead_;
  FileStamp read_;
};

}  // namespace twk
