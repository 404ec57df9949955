#pragma once
// The program's one error handler: the disk and printer conditions a user can put right get a
// prompt at the cursor and a retry of the failed step; every other error ends the program.

#include "shell/session.h"

namespace twk {

// Installs the handler for `session` as the trap's. For each error it prints the code's prompt
// where the cursor stands in the colours in force, reads one line (its text unused) and retries
// the failed step; for a code without a prompt it removes itself, which ends the program with
// the standard report.
void InstallDeviceErrorHandler(Session& session);

}  // namespace twk
