#pragma once
// A card brought in from outside, taken exactly as Add could have taken it at its prompts: the
// one check of every import, so that what an import writes the full-screen program can read.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "records/card_table.h"

namespace twk {

// Why Add could not have taken field `field` (0-7, the data file's order) of a card.
struct EntryFault {
  std::size_t field;
  std::string reason;  // "300 characters, more than the 255 that a reply at the prompt holds"
};

// Takes the card whose fields are `cells`, UTF-8 in the data file's order, into `card`: six
// texts, then the credit line and the annual fee as they would be typed at their prompts. Each
// text must be at most 255 code page 437 characters that the data file gives back
// (DataFileKeepsText), the name not one that ends Add's form (END, end), and each number a reply
// that its prompt reads as one number. The first field that is not is the fault, with `card`
// then partly written. A text of ASCII that stands as it is moves into the card, its cell
// taking the storage that the card's text had: a card taken into again allocates nothing.
std::optional<EntryFault> TakeCardAsAdd(std::span<std::string, 8> cells, CardRecord& card);

}  // namespace twk
