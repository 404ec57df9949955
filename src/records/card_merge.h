#pragma once
// Merging the cards of conflict copies into a register, card by card: nothing of the register
// is removed or moved, and every card a copy holds is in the result.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "records/card_table.h"

namespace twk {

// Whether two cards are the same card: all eight fields equal.
bool SameCard(const CardRecord& a, const CardRecord& b);

// A card that a copy adds to the register.
struct AddedCard {
  CardRecord card;
  std::size_t copy = 0;  // index of the copy it came from
  // The register already held a card with this name and account number whose other fields
  // differ: both versions are kept.
  bool otherVersionKept = false;
};

// The cards that merging `copies`, one after another, into `cards` appends, in order. Each card
// of a copy matches at most one equal card of the register as it stands before that copy (its
// own cards and those added from the copies before); an unmatched card is added, in the copy's
// order.
std::vector<AddedCard> PlanMerge(std::span<const CardRecord> cards,
                                 std::span<const std::vector<CardRecord>> copies);

// What merging conflict copies did or would do, for the box and the merge command.
struct MergeReport {
  std::vector<std::string> copies;   // host names of the copies of TWK.DAT merged
  std::vector<std::string> encoded;  // host names of the copies of TWK.ENC, left as they are
  std::vector<AddedCard> added;
  bool written = false;  // the cards were appended
  // For each copy once written: "" when it was removed, else why it was kept.
  std::vector<std::string> kept;
};

}  // namespace twk
