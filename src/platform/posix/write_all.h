#pragma once
// Writing a whole run of bytes to a host descriptor.

#include "platform/host_room.h"

#include <string_view>

namespace twk {

// Writes all of `bytes` to `fd`, starting again after a signal. A descriptor that takes nothing
// (full and non-blocking, or failed) is given up: false, with the rest unwritten. With
// `waitMs` > 0 a full non-blocking descriptor is waited for, up to `waitMs` each time, before it
// is given up. Async-signal-safe: it uses write and poll only.
bool WriteAll(int fd, std::string_view bytes, int waitMs = 0);

}  // namespace twk
