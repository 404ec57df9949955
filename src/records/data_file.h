#pragma once
// The data file as channel 1: opening it, and one card record read or written as one step that
// the error trap may run again.

#include <string>

#include "console/channels.h"
#include "records/card_table.h"

namespace twk {

class ErrorTrap;

// Opens DataFileName(dataPath) as channel 1 in `mode`, as one step. Input needs the file
// (error 53 otherwise); append creates a missing file and writes after its last line; output
// creates the file or empties it. Device errors go to the trap, which may retry the open.
void OpenDataFile(ChannelTable& channels, ErrorTrap& trap, const std::string& dataPath,
                  OpenMode mode);

// Reads the next record of channel 1 into `card` (six texts, then two numbers) as one step. A
// retried read starts again where the record began, so the fields never shift.
void ReadCard(ChannelTable& channels, ErrorTrap& trap, CardRecord& card);
// The first item of a record (cardName) alone, and the seven items after it: a caller may test
// AtEndOfFile between the two. Each is one step with the retry rule of ReadCard.
void ReadCardName(ChannelTable& channels, ErrorTrap& trap, CardRecord& card);
void ReadCardDetails(ChannelTable& channels, ErrorTrap& trap, CardRecord& card);

// Writes `card` to channel 1 as one record line, as one step: eight fields separated by commas,
// texts in double quotes, numbers in the written form, CR LF.
void WriteCard(ChannelTable& channels, ErrorTrap& trap, const CardRecord& card);

}  // namespace twk
