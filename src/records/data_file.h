#pragma once
// The data file as channel 1: opening it, and one card record read or written as one step that
// the error trap may run again. A failed step is reported at the caller's statement (`where`),
// so the report tells the open or read of one operation from that of another.

#include <functional>
#include <source_location>
#include <span>
#include <string>

#include "console/channels.h"
#include "records/card_table.h"

namespace twk {

class ErrorTrap;

// dataPath immediately followed by "TWK.DAT".
std::string DataFileName(const std::string& dataPath);

// The data path that `typed` means, decided once when it is typed: an existing directory typed
// without its closing separator is that directory ("~/cards" -> "~/cards/"), unless a file
// DataFileName(typed) exists; every other reply is the data path as typed.
std::string DataPathMeant(ChannelTable& channels, const std::string& typed);

// Opens DataFileName(dataPath) as channel 1 in `mode`, as one step. Input needs the file
// (error 53 otherwise); append creates a missing file and writes after its last line; output
// creates the file or empties it. Device errors go to the trap, which may retry the open.
void OpenDataFile(ChannelTable& channels, ErrorTrap& trap, const std::string& dataPath,
                  OpenMode mode, std::source_location where = std::source_location::current());

// Whether channel 1 has no byte left, as one step; reads nothing.
bool AtEndOfDataFile(ChannelTable& channels, ErrorTrap& trap,
                     std::source_location where = std::source_location::current());

// Reads the next record of channel 1 into `card` (six texts, then two numbers) as one step. A
// retried read starts again where the record began, so the fields never shift.
void ReadCard(ChannelTable& channels, ErrorTrap& trap, CardRecord& card,
              std::source_location where = std::source_location::current());
// The first item of a record (cardName) alone, and the seven items after it: a caller may test
// AtEndOfFile between the two. Each is one step with the retry rule of ReadCard.
void ReadCardName(ChannelTable& channels, ErrorTrap& trap, CardRecord& card,
                  std::source_location where = std::source_location::current());
void ReadCardDetails(ChannelTable& channels, ErrorTrap& trap, CardRecord& card,
                     std::source_location where = std::source_location::current());

// Writes `card` to channel 1 as one record line, as one step: eight fields separated by commas,
// texts in double quotes, numbers in the written form, CR LF.
void WriteCard(ChannelTable& channels, ErrorTrap& trap, const CardRecord& card,
               std::source_location where = std::source_location::current());

// The reads of ReadCard and the line of WriteCard on their own, for work without an error trap
// (the command line): a failure raises its numbered error to the caller, and a failed read
// leaves the channel part way through the record.
void ReadCardItems(ChannelTable& channels, CardRecord& card);
// ReadCardItems without copying: a record of the form the program writes is seen in the
// channel's buffer, until the channel is read again; any other is read into `spare`.
CardView ReadCardView(ChannelTable& channels, CardRecord& spare);
// The cards of the written form that follow one another whole in channel 1's buffer, each read
// into `view` as ReadCardView sees it and handed on by `each`; stops before the first that is
// not one. How many it read.
long ReadWrittenCards(ChannelTable& channels, CardView& view, const std::function<void()>& each);
// The cards that ReadBareLines takes from channel 1, as their bare lines into `out`.
long ReadBareCards(ChannelTable& channels, std::span<char> out, std::size_t* written);
void WriteCardItems(ChannelTable& channels, const CardRecord& card);

// Runs `save`, which opens, writes and closes its own channels, as one step that commits whole
// or not at all. A numbered error first abandons every channel, so the old files stand while the
// prompt is up (an append is undone) and the retry starts again with none open. Call it with no
// channel open.
void SaveAsOneStep(ChannelTable& channels, ErrorTrap& trap, const std::function<void()>& save,
                   std::source_location where = std::source_location::current());

}  // namespace twk
