/*
 * Turns a signal into a state that plain checks read from an atomic and poll() sees as a readable
 * pipe; the byte stays there until PrepareEndRequest drains it.
 */
#include "platform/end_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace twk {
namespace {

std::atomic<int> g_endSignal{0};
int g_endPipe[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

}  // namespace

bool PrepareEndRequest() {
  g_endSignal = 0;
  if (g_endPipe[0] < 0 && pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  char drained[16];
  while (read(g_endPipe[0], drained, sizeof drained) > 0) {
  }
  return true;
}

void RequestEnd(int sig) {
  int none = 0;
  // The first signal wins: after SIGINT (2), a SIGTERM finds 2 instead of 0 and returns.
  if (!g_endSignal.compare_exchange_strong(none, sig)) return;
  if (g_endPipe[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_endPipe[1], &byte, 1);
  }
}

int EndSignal() {
  return g_endSignal.load();
}

int EndFd() {
  return g_endPipe[0];
}

void ThrowIfEndRequested() {
  if (int sig = EndSignal()) throw HostEnd(sig);
}

}  // namespace twk
