#pragma once
// The end of the process by a signal that asked it to end, once the program has cleaned up.

#include "platform/host_room.h"

namespace twk {

// Ends the process by `signal`'s default action, as if the program had never caught it, so that
// a parent sees the signal (a shell shows 128 + its number). SIGQUIT leaves no core file. Call it
// with the terminal restored and the program's handlers put back; it never returns.
[[noreturn]] void EndBySignal(int signal);

}  // namespace twk
