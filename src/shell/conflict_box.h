#pragma once
// The box shown after the data path when a sync engine has left conflict copies of the
// register beside it: how many, the copies of TWK.ENC by name, and the offer to merge the
// copies of TWK.DAT now.

#include <string>

#include "records/card_merge.h"
#include "records/conflict_copies.h"
#include "shell/session.h"

namespace twk {

// The work behind the box, which the entry point gives: finding the copies and merging them.
class ConflictMerge {
 public:
  virtual ~ConflictMerge() = default;
  // The conflict copies beside the data file of `dataPath`; none when its directory cannot be
  // listed (the operations meet that failure themselves).
  virtual ConflictCopies Find(const std::string& dataPath) = 0;
  // Merges the copies of TWK.DAT into it, all or nothing. False with *reason ("TWK.DAT: no
  // space left on the disk") when it failed.
  virtual bool Merge(const std::string& dataPath, MergeReport* report, std::string* reason) = 0;
};

// Without conflict copies beside session.dataPath's TWK.DAT, does nothing. Otherwise draws the
// box (yellow on red, rows 6 to 19) and waits for a key: Y merges and shows what was added (or
// why nothing was), until Enter; every other key leaves the copies as they are. Copies of
// TWK.ENC alone are named until Enter. Ends clear, in yellow on black.
void OfferMerge(Session& session, ConflictMerge& merge);

}  // namespace twk
