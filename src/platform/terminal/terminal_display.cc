#include "platform/terminal/terminal_display.h"

#include <sys/ioctl.h>

#include <utility>

#include "platform/posix/write_all.h"
#include "platform/secure_buffer.h"
#include "platform/terminal/foreground.h"

namespace twk {
namespace {

// How long a terminal that takes no byte is waited for before it is given up.
constexpr int kStallMs = 1000;

}  // namespace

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
  if (!broken_ && !WriteAll(fd_, bytes, kStallMs)) broken_ = true;
}

}  // namespace twk
