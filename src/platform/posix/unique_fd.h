#pragma once
// The one owner of a host descriptor: it is closed when its owner goes, on every path.

#include "platform/host_room.h"

#include <utility>

namespace twk {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up to the caller, who closes it.
  int Release() noexcept { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, and holds `fd`.
  void Reset(int fd = -1) noexcept;
  // Closes the descriptor held: close's result (0 when none was held), errno set as close left it.
  int Close() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace twk
