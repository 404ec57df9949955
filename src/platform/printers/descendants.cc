#include "platform/printers/descendants.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace twk {

namespace {

using Clock = std::chrono::steady_clock;

// What /proc says of one process: its parent, whether it has ended, and when it started (which
// tells it from a later process that got the same number).
struct ProcessInfo {
  pid_t parent = 0;
  bool ended = false;
  unsigned long long started = 0;
};

bool ReadProcess(pid_t pid, ProcessInfo* info) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  char text[1024];
  ssize_t n = -1;
  if (UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC)); fd.valid()) {
    n = read(fd.get(), text, sizeof text - 1);
  }
  if (n <= 0) return false;
  text[n] = '\0';
  // The name in parentheses may hold anything: the fields follow its last ')'.
  std::string line(text, static_cast<std::size_t>(n));
  std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  char state = 0;
  int parent = 0;
  unsigned long long started = 0;
  // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime cutime
  // cstime priority nice num_threads itrealvalue starttime
  if (std::sscanf(line.c_str() + close + 1,
                  " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                  &state, &parent, &started) != 3) {
    return false;
  }
  info->parent = parent;
  info->ended = state == 'Z' || state == 'X';
  info->started = started;
  return true;
}

// Every living descendant of this process, by number.
std::map<pid_t, ProcessInfo> LivingDescendants() {
  std::map<pid_t, ProcessInfo> all;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      char* end = nullptr;
      long pid = std::strtol(entry->d_name, &end, 10);
      ProcessInfo info;
      if (*end == '\0' && pid > 0 && ReadProcess(static_cast<pid_t>(pid), &info)) {
        all[static_cast<pid_t>(pid)] = info;
      }
    }
    closedir(proc);
  }
  std::map<pid_t, ProcessInfo> found;
  std::vector<pid_t> parents{getpid()};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    for (const auto& [pid, info] : all) {
      if (info.parent == parent && !found.count(pid)) {
        found[pid] = info;
        parents.push_back(pid);
      }
    }
  }
  std::erase_if(found, [](const auto& entry) { return entry.second.ended; });
  return found;
}

// Sends `signal` to each living descendant through a process descriptor, so that a number
// reused meanwhile is never hit; returns the descriptors, which become readable at the end.
std::vector<UniqueFd> Signal(int signal) {
  std::vector<UniqueFd> fds;
  for (const auto& [pid, info] : LivingDescendants()) {
    UniqueFd fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    ProcessInfo now;
    if (fd.valid() && ReadProcess(pid, &now) && now.started == info.started) {
      syscall(SYS_pidfd_send_signal, fd.get(), signal, nullptr, 0);
      fds.push_back(std::move(fd));
    }
  }
  return fds;
}

// Waits until every process of `fds` has ended or `limit` has passed.
void AwaitEnd(std::vector<UniqueFd> fds, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::vector<pollfd> waiting;
  for (const UniqueFd& fd : fds) waiting.push_back({fd.get(), POLLIN, 0});
  while (!waiting.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (poll(waiting.data(), waiting.size(), static_cast<int>(left.count()) + 1) < 0) continue;
    std::erase_if(waiting, [](const pollfd& p) { return p.revents != 0; });
  }
}

}  // namespace

bool AdoptOrphans() {
  return prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

void EndDescendants(std::chrono::milliseconds grace, std::chrono::milliseconds reapLimit) {
  AwaitEnd(Signal(SIGTERM), grace);
  // A process that forks while it is being killed leaves a new one: a few rounds catch those.
  const auto deadline = Clock::now() + reapLimit;
  for (int round = 0; round < 4 && Clock::now() < deadline; ++round) {
    std::vector<UniqueFd> fds = Signal(SIGKILL);
    if (fds.empty()) break;
    AwaitEnd(std::move(fds),
             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  }
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace twk
