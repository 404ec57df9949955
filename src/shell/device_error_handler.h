#pragma once
// The program's one error handler: the disk and printer conditions a user can put right get a
// prompt at the cursor and a retry of the failed step; every other error ends the program.

#include <optional>
#include <string_view>

#include "shell/session.h"

namespace twk {

// What the handler asks for one error code.
struct DevicePrompt {
  std::string_view text;
  bool withQuestionMark;  // "? " follows the text
};

// The prompt for `code`, or nullopt for a code the handler does not answer.
std::optional<DevicePrompt> DevicePromptFor(int code);

// Handles session.trap.ErrorCode(): prints its prompt where the cursor stands in the colours in
// force, reads one line (its text unused) and retries the failed step. For a code without a
// prompt it removes itself, which ends the program with the standard report.
void DeviceErrorHandler(Session& session);

// Installs DeviceErrorHandler for `session` as the trap's handler.
void InstallDeviceErrorHandler(Session& session);

}  // namespace twk
