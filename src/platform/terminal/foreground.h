#pragma once
// Whether this process may use the terminal on a descriptor: true unless the descriptor is a
// terminal whose foreground process group is another one (the program was put in the
// background, where reading would stop it and writing would draw over the shell).

#include "platform/host_room.h"

#include <unistd.h>

namespace twk {

inline bool OwnsTerminal(int fd) {
  pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

}  // namespace twk
