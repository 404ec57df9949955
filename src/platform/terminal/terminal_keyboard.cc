#include "platform/terminal/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/end_request.h"
#include "platform/terminal/foreground.h"

namespace twk {
namespace {

// How often a program in the background looks whether the terminal is its own again.
constexpr int kBackgroundCheckMs = 200;

int MillisecondsUntil(Clock::time_point now, Clock::time_point then) {
  if (then <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(then - now).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, 1 << 30));
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd, int signalFd, KeyDecoderOptions options)
    : fd_(fd), signalFd_(signalFd), decoder_(options) {}

void TerminalKeyboard::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  decoder_.Feed(bytes);
  lastByte_ = Now();
}

std::optional<KeyEvent> TerminalKeyboard::Poll() {
  Pump(0);
  ThrowIfSignalled();
  if (std::optional<KeyEvent> key = decoder_.Next()) return key;
  if (ended_) throw HostEnd(0);
  return std::nullopt;
}

bool TerminalKeyboard::Wait(std::optional<Clock::time_point> deadline) {
  Pump(0);
  for (;;) {
    ThrowIfSignalled();
    if (decoder_.HasKey()) return true;
    if (ended_) throw HostEnd(0);
    Clock::time_point now = Now();
    int timeout = -1;
    if (deadline) {
      if (now >= *deadline) return false;
      timeout = MillisecondsUntil(now, *deadline);
    }
    if (decoder_.Pending()) {
      auto expiry = lastByte_ + std::chrono::milliseconds(KeyDecoder::kEscapeTimeoutMs);
      int untilExpiry = MillisecondsUntil(now, expiry);
      timeout = timeout < 0 ? untilExpiry : std::min(timeout, untilExpiry);
    }
    Pump(timeout);
  }
}

void TerminalKeyboard::Discard() {
  Pump(0);
  while (decoder_.Next()) {
  }
}

void TerminalKeyboard::CheckEnd() {
  Pump(0);
  ThrowIfSignalled();
  if (ended_ && !decoder_.HasKey()) throw HostEnd(0);
}

void TerminalKeyboard::Pump(int timeoutMs) {
  pollfd fds[2] = {{signalFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
  // In the background the input belongs to the shell: only a signal is waited for, and the
  // terminal is looked at now and then to see whether it has been handed back.
  bool mine = OwnsTerminal(fd_);
  if (mine && background_) {
    background_ = false;
    if (onForeground_) onForeground_();
  }
  if (!mine) {
    background_ = true;
    timeoutMs = timeoutMs < 0 ? kBackgroundCheckMs : std::min(timeoutMs, kBackgroundCheckMs);
  }
  int count = ended_ || !mine ? 1 : 2;
  int n = poll(fds, count, timeoutMs);
  if (n > 0) {
    if (fds[0].revents & POLLIN) ReadSignals();
    if (count == 2 && !OwnsTerminal(fd_)) {
      // Put in the background during the wait.
    } else if (count == 2 && fds[1].revents & POLLIN) {
      ReadInput();
    } else if (count == 2 && fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      ended_ = true;
    }
  }
  if (ended_ && decoder_.Pending()) {
    decoder_.Timeout(KeyDecoder::kEscapeTimeoutMs);  // nothing more will come
  } else if (decoder_.Pending()) {
    auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Now() - lastByte_);
    decoder_.Timeout(static_cast<int>(std::min<long long>(idle.count(), 1 << 30)));
  }
  if (resized_) {
    resized_ = false;
    if (onResize_) onResize_();
  }
  // The notice hides the screen the keys would act on.
  if (atNotice_ && atNotice_()) {
    while (std::optional<KeyEvent> key = decoder_.Next()) {
      if (key->ch == key::kCtrlC) interrupted_ = true;
    }
  }
}

void TerminalKeyboard::ReadInput() {
  char buf[4096];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n > 0) {
    decoder_.Feed({buf, static_cast<std::size_t>(n)});
    lastByte_ = Now();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    ended_ = true;  // end of input, or the terminal hung up (EIO)
  }
}

void TerminalKeyboard::ReadSignals() {
  unsigned char buf[64];
  ssize_t n;
  while ((n = read(signalFd_, buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      // After a resize or a stop the terminal shows what the frame no longer matches.
      if (buf[i] == SIGWINCH || (buf[i] == SIGCONT && OwnsTerminal(fd_))) resized_ = true;
    }
  }
}

void TerminalKeyboard::ThrowIfSignalled() {
  ThrowIfEndRequested();
  if (interrupted_) throw HostEnd::Interrupted();
}

}  // namespace twk
