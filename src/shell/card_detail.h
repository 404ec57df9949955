#pragma once
// The record detail screen shared by find, delete and the lost-card letter.

#include "shell/session.h"

namespace twk {

// Prints card `slot` of session.cards in rows 5 to 15 in the current colours: "Name: ",
// "Account #: ", the credit line, fee and expiration date row, then name, address, city and
// telephone centred. Leaves the rest of the screen as it was; the print position ends at row 16.
void ShowCardDetail(Session& session, int slot);

}  // namespace twk
