#pragma once
// How a command stops early: a fault of the command line itself, or a failure of the work
// on a named file.

#include <stdexcept>
#include <string>

#include "platform/disk.h"

namespace twk {

// The arguments are wrong: `what()` names the fault ("unknown option '--x'").
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The command failed on `file` for `reason`; nothing it was to write is left half done.
struct CommandFailure : std::runtime_error {
  CommandFailure(std::string file, std::string reason)
      : std::runtime_error(file + ": " + reason),
        file(std::move(file)),
        reason(std::move(reason)) {}
  std::string file;
  std::string reason;
};

// A write to standard output that failed: "write error: " and the system's reason for the
// error the failed write left in errno ("No space left on device").
CommandFailure WriteError();

// A disk condition as the reason of a failure, in a shell user's words.
std::string ReasonOf(DiskCondition condition);

}  // namespace twk
