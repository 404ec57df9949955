#include "platform/printers/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/end_request.h"
#include "platform/printers/descendants.h"

extern char** environ;

namespace twk {

namespace {

using Clock = std::chrono::steady_clock;

// How long a stopped command has to end on SIGTERM before its group is killed, and how long
// it may then take to be reaped; shorter once the program itself is ending.
constexpr std::chrono::milliseconds kStopGrace{500};
constexpr std::chrono::milliseconds kReapLimit{1000};
// The step of the wait where the host has no process descriptors.
constexpr int kExitPollMs = 10;
// How much of the error output is read for its last lines: its end.
constexpr off_t kErrorTail = 4096;

// Commands of every job that are running.
int g_running = 0;

}  // namespace

ChildProcess::~ChildProcess() {
  Stop();
  DropErrors();
}

bool ChildProcess::Start(const std::string& command) {
  if (pid_ >= 0) return true;
  // What the command leaves behind comes back to the program, to be ended with it.
  AdoptOrphans();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const UniqueFd reader(fds[0]);
  UniqueFd writer(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, reader.get(), 0);
  // The command's own messages would land on the program's screen.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  errors_.Reset(memfd_create("tallywick-printer-errors", MFD_CLOEXEC));
  if (errors_.valid()) {
    posix_spawn_file_actions_adddup2(&actions, errors_.get(), 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // A group of its own, so that stopping the command stops whatever it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  pid_ = pid;
  ++g_running;
  input_ = std::move(writer);
  fcntl(input_.get(), F_SETFL, fcntl(input_.get(), F_GETFL) | O_NONBLOCK);
  return true;
}

void ChildProcess::CloseInput() {
  input_.Reset();
}

bool ChildProcess::ExitsWithin(std::chrono::milliseconds limit, bool endable) const {
  const pid_t pid = pid_;
  const auto deadline = Clock::now() + limit;
  auto exited = [pid] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
  };
  const UniqueFd fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  for (;;) {
    if (exited()) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    int step = fd.valid() ? static_cast<int>(left.count()) + 1
                          : static_cast<int>(std::min<long>(left.count() + 1, kExitPollMs));
    pollfd p[2] = {{fd.get(), POLLIN, 0}, {endable ? EndFd() : -1, POLLIN, 0}};
    poll(p, 2, step);
    if (endable) ThrowIfEndRequested();
  }
  return exited();
}

std::optional<ChildProcess::Exit> ChildProcess::Ended() const {
  siginfo_t info{};
  if (pid_ < 0 || waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != pid_) {
    return std::nullopt;
  }
  return Exit{info.si_code == CLD_EXITED, info.si_status};
}

std::optional<ChildProcess::Exit> ChildProcess::Reap() {
  int status = 0;
  const pid_t pid = pid_;
  pid_ = -1;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      Gone();
      return std::nullopt;
    }
  }
  Gone();
  const bool exited = WIFEXITED(status);
  return Exit{exited, exited ? WEXITSTATUS(status) : WTERMSIG(status)};
}

void ChildProcess::Stop() {
  if (pid_ >= 0) kill(-pid_, SIGTERM);
  CloseInput();
  if (pid_ < 0) return;
  ExitsWithin(EndSignal() != 0 ? kEndingGrace : kStopGrace, false);
  kill(-pid_, SIGKILL);
  if (ExitsWithin(kReapLimit, false)) waitpid(pid_, nullptr, WNOHANG);
  pid_ = -1;
  Gone();
}

void ChildProcess::Gone() {
  if (--g_running == 0) EndDescendants(EndSignal() != 0 ? kEndingGrace : kStopGrace, kReapLimit);
}

std::vector<std::string> ChildProcess::ErrorTail(std::size_t count, std::size_t length) const {
  struct stat info {};
  if (!errors_.valid() || fstat(errors_.get(), &info) != 0 || info.st_size <= 0) return {};
  const off_t from = std::max<off_t>(0, info.st_size - kErrorTail);
  std::string text(static_cast<std::size_t>(info.st_size - from), '\0');
  const ssize_t got = pread(errors_.get(), text.data(), text.size(), from);
  if (got <= 0) return {};
  text.resize(static_cast<std::size_t>(got));
  std::vector<std::string> lines;
  std::size_t start = 0;
  if (from > 0) {  // the tail read began inside a line
    const std::size_t cut = text.find('\n');
    start = cut == std::string::npos ? text.size() : cut + 1;
  }
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line.substr(0, length));
    start = end + 1;
  }
  if (lines.size() > count)
    lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

void ChildProcess::DropErrors() {
  errors_.Reset();
}

}  // namespace twk
