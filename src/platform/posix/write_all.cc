/*
 * Writes from the front of `bytes` and drops what each write took, so that after a partial write,
 * a signal or a wait it resumes at the first unwritten byte.
 */
#include "platform/posix/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace twk {

bool WriteAll(int fd, std::string_view bytes, int waitMs) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN && waitMs > 0) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, waitMs) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace twk
