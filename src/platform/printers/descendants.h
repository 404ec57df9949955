#pragma once
// The processes that the program's print commands leave behind: adopted when their parents end,
// found under the program in /proc, and ended with the job that started them.

#include "platform/host_room.h"

#include <chrono>

namespace twk {

// Makes this process the reaper of its orphaned descendants (a child subreaper), so that what a
// command leaves behind, even in a session of its own, stays under the program. False where the
// host cannot.
bool AdoptOrphans();

// Ends every descendant of this process: SIGTERM to each, then, after `grace` or as soon as all
// have gone, SIGKILL to those left and to any started meanwhile; the program's ended children
// are reaped. Returns within about grace + reapLimit. Call it only when no child of the program
// is still wanted.
void EndDescendants(std::chrono::milliseconds grace, std::chrono::milliseconds reapLimit);

}  // namespace twk
