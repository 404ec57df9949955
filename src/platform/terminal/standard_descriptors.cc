#include "platform/terminal/standard_descriptors.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/unique_fd.h"

namespace twk {

ClosedDescriptors FillClosedDescriptors() {
  bool closed[3] = {};
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closed[fd] = true;
    // The lowest free number is taken: descriptor `fd` itself, as those below are open.
    UniqueFd opened(open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));
    if (opened.get() == fd) {
      opened.Release();  // it is `fd` itself, which stays open
    } else if (opened.valid()) {
      dup2(opened.get(), fd);
    }
  }
  return {closed[0], closed[1], closed[2]};
}

std::optional<std::string> UnusableConsole(int inFd, ClosedDescriptors closed) {
  if (closed.input) {
    return "standard input is closed, so no key can reach the program; start it with its input "
           "on the terminal (or keys on a pipe)";
  }
  if (closed.output) {
    return "standard output is closed, so the screen cannot be shown; start it with its output "
           "on the terminal (or a pipe)";
  }
  // tcgetsid fails for a terminal that is not this process's controlling one.
  if (isatty(inFd) == 1 && tcgetsid(inFd) < 0) {
    const char* name = ttyname(inFd);
    return std::string("standard input is a terminal (") + (name ? name : "unnamed") +
           ") that is not the program's controlling terminal, so the keys typed there go to "
           "another program; start it from that terminal itself";
  }
  return std::nullopt;
}

}  // namespace twk
