#include "platform/terminal/terminal_display.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/secure_buffer.h"
#include "platform/terminal/foreground.h"

namespace twk {

TerminalDisplay::~TerminalDisplay() {
  WipeBytes(last_.cells.data(), sizeof last_.cells);
}

TerminalDisplay::TerminalDisplay(int fd, bool querySize, RendererOptions options)
    : fd_(fd), querySize_(querySize), renderer_(std::move(options)) {
  ReadSize();
}

void TerminalDisplay::Present(const Frame& frame) {
  last_ = frame;
  presented_ = true;
  if (querySize_ && !OwnsTerminal(fd_)) {
    // In the background: drawn whole once the program is back in the foreground.
    renderer_.Invalidate();
    return;
  }
  Write(renderer_.Render(frame));
}

void TerminalDisplay::Bell() {
  Write("\a");
}

void TerminalDisplay::Resize() {
  ReadSize();
  renderer_.Invalidate();
  if (presented_) Write(renderer_.Render(last_));
}

void TerminalDisplay::ReadSize() {
  if (!querySize_) return;
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0) renderer_.SetSize(size.ws_row, size.ws_col);
}

void TerminalDisplay::Write(std::string_view bytes) {
  while (!bytes.empty() && !broken_) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) broken_ = true;
    } else {
      broken_ = true;
    }
  }
}

}  // namespace twk
