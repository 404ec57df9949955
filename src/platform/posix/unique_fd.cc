#include "platform/posix/unique_fd.h"

#include <unistd.h>

namespace twk {

void UniqueFd::Reset(int fd) noexcept {
  Close();
  fd_ = fd;
}

int UniqueFd::Close() noexcept {
  // Linux frees the number whatever close says, EINTR included: closing again could hit a
  // descriptor another thread has just opened.
  return fd_ >= 0 ? close(std::exchange(fd_, -1)) : 0;
}

}  // namespace twk
