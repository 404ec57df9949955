#include "platform/host_printer_ports.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/end_request.h"
#include "platform/secure_buffer.h"

extern char** environ;

namespace twk {

PrinterCondition PrinterConditionOfErrno(int err) {
  switch (err) {
    case EIO:
    case EAGAIN:
    case ETIMEDOUT:
    case EPIPE:
    case ENXIO:
    case ENODEV:
      return PrinterCondition::kNotReady;
    case ENOSPC:
      return PrinterCondition::kOutOfPaper;
    case EACCES:
    case EPERM:
    case EBADF:
      return PrinterCondition::kUnavailable;
    default:
      return PrinterCondition::kIoError;
  }
}

namespace {

using Clock = std::chrono::steady_clock;

// Waits in poll() for `fd` to be ready for `events`, at most `timeoutMs`; an end requested
// meanwhile throws HostEnd. Returns poll's count for `fd`.
int PollOrEnd(int fd, short events, int timeoutMs) {
  pollfd p[2] = {{fd, events, 0}, {EndFd(), POLLIN, 0}};
  int n = poll(p, 2, timeoutMs);
  ThrowIfEndRequested();
  return n > 0 && p[0].revents ? 1 : 0;
}

// Writes one byte to non-blocking `fd`, waiting at most `limit` for it to be taken. The clock
// is read only once the printer makes us wait: every byte of a job comes through here.
PrinterCondition WriteByte(int fd, std::uint8_t byte, std::chrono::milliseconds limit) {
  std::optional<Clock::time_point> deadline;
  for (;;) {
    ssize_t n = write(fd, &byte, 1);
    if (n == 1) return PrinterCondition::kOk;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return PrinterConditionOfErrno(errno);
    if (!deadline) deadline = Clock::now() + limit;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    if (left.count() <= 0) return PrinterCondition::kNotReady;
    PollOrEnd(fd, POLLOUT, static_cast<int>(left.count()) + 1);
  }
}

// A path target: opened at the first byte, closed and opened afresh after a failure.
class DeviceJob : public PrinterJob {
 public:
  DeviceJob(std::string path, std::chrono::milliseconds limit)
      : path_(std::move(path)), limit_(limit) {}
  ~DeviceJob() override { Abandon(); }

  PrinterCondition Send(std::uint8_t byte) override {
    if (fd_ < 0) {
      fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                 0600);
      if (fd_ < 0) return PrinterCondition::kNotReady;
    }
    PrinterCondition c = WriteByte(fd_, byte, limit_);
    if (c != PrinterCondition::kOk) Abandon();
    return c;
  }

  PrinterCondition Finish() override {
    if (fd_ < 0) return PrinterCondition::kOk;
    int rc = close(fd_);
    fd_ = -1;
    return rc == 0 || errno == EINTR ? PrinterCondition::kOk : PrinterConditionOfErrno(errno);
  }

  void Abandon() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  std::chrono::milliseconds limit_;
  int fd_ = -1;
};

// A command may take this many stall limits to finish its job before it counts as hung.
constexpr int kFinishStalls = 10;
// How long a stopped command has to end on SIGTERM before its group is killed, and how long
// it may then take to be reaped; shorter once the program itself is ending.
constexpr std::chrono::milliseconds kStopGrace{500};
constexpr std::chrono::milliseconds kEndingGrace{100};
constexpr std::chrono::milliseconds kReapLimit{1000};
// The step of the wait where the host has no process descriptors.
constexpr int kExitPollMs = 10;

// Whether process `pid`, a child, has ended within `limit` (it is not reaped). Waits without
// using the CPU: on a process descriptor, else in short steps. With `endable` an end
// requested meanwhile throws HostEnd.
bool ExitsWithin(pid_t pid, std::chrono::milliseconds limit, bool endable) {
  const auto deadline = Clock::now() + limit;
  auto exited = [pid] {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
  };
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    if (exited()) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    int step = fd >= 0 ? static_cast<int>(left.count()) + 1
                       : static_cast<int>(std::min<long>(left.count() + 1, kExitPollMs));
    pollfd p[2] = {{fd, POLLIN, 0}, {endable ? EndFd() : -1, POLLIN, 0}};
    poll(p, 2, step);
    if (endable && EndSignal() != 0) {
      if (fd >= 0) close(fd);
      ThrowIfEndRequested();
    }
  }
  if (fd >= 0) close(fd);
  return exited();
}

// A "|command" target: the command is started at the first byte; the job's bytes are kept so
// that a command that fails is started afresh and given the whole job again.
class CommandJob : public PrinterJob {
 public:
  CommandJob(std::string command, std::chrono::milliseconds limit)
      : command_(std::move(command)), limit_(limit) {}
  ~CommandJob() override { Abandon(); }

  PrinterCondition Send(std::uint8_t byte) override {
    if (PrinterCondition c = EnsureRunning(); c != PrinterCondition::kOk) return c;
    if (PrinterCondition c = WriteByte(input_, byte, limit_); c != PrinterCondition::kOk) {
      Stop();
      return PrinterCondition::kNotReady;
    }
    job_.push_back(byte);
    return PrinterCondition::kOk;
  }

  PrinterCondition Finish() override {
    if (job_.empty() && pid_ < 0) return PrinterCondition::kOk;
    if (PrinterCondition c = EnsureRunning(); c != PrinterCondition::kOk) return c;
    close(input_);
    input_ = -1;
    if (!ExitsWithin(pid_, limit_ * kFinishStalls, true)) {
      Stop();
      return PrinterCondition::kNotReady;
    }
    int status = 0;
    pid_t pid = pid_;
    pid_ = -1;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return PrinterCondition::kIoError;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ForgetJob();
      return PrinterCondition::kOk;
    }
    return PrinterCondition::kIoError;
  }

  void Abandon() override {
    Stop();
    ForgetJob();
  }

 private:
  // Drops the job's copy, wiped first: it may hold the cards of a sealed register.
  void ForgetJob() {
    WipeBytes(job_.data(), job_.size());
    job_.clear();
  }

  // Starts the command when it is not running and hands it the job so far.
  PrinterCondition EnsureRunning() {
    if (pid_ >= 0) return PrinterCondition::kOk;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return PrinterCondition::kNotReady;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // The command's own messages would land on the program's screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own, so that stopping the job stops whatever the command started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const char* argv[] = {"sh", "-c", command_.c_str(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
      close(fds[1]);
      return PrinterCondition::kNotReady;
    }
    pid_ = pid;
    input_ = fds[1];
    fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
    for (std::uint8_t b : job_) {
      if (WriteByte(input_, b, limit_) != PrinterCondition::kOk) {
        Stop();
        return PrinterCondition::kNotReady;
      }
    }
    return PrinterCondition::kOk;
  }

  // Stops the command before its input ends, so that it cannot take a part of the job for
  // the whole: SIGTERM to its group, a bounded wait, then SIGKILL to the whole group, even when
  // the shell has gone (the unreaped shell keeps the group's number from being reused).
  void Stop() {
    if (pid_ >= 0) kill(-pid_, SIGTERM);
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (pid_ < 0) return;
    ExitsWithin(pid_, EndSignal() != 0 ? kEndingGrace : kStopGrace, false);
    kill(-pid_, SIGKILL);
    if (ExitsWithin(pid_, kReapLimit, false)) waitpid(pid_, nullptr, WNOHANG);
    pid_ = -1;
  }

  std::string command_;
  std::chrono::milliseconds limit_;
  std::vector<std::uint8_t> job_;
  pid_t pid_ = -1;
  int input_ = -1;
};

bool OnPath(std::string_view command) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == dirs.npos ? std::string_view{} : dirs.substr(colon + 1);
    if (dir.empty()) dir.push_back('.');
    dir.push_back('/');
    dir.append(command);
    if (access(dir.c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

PrinterTargets PrinterTargetsFromEnvironment() {
  PrinterTargets targets;
  for (int i = 0; i < 3; ++i) {
    std::string name = "TALLYWICK_LPT";
    name.push_back(static_cast<char>('1' + i));
    if (const char* value = std::getenv(name.c_str())) {
      targets.targets[i] = value;
    } else if (i == 0 && OnPath("lp")) {
      targets.targets[i] = "|lp";
    }
  }
  return targets;
}

HostPrinterPorts::HostPrinterPorts(PrinterTargets targets, std::chrono::milliseconds stallLimit)
    : targets_(std::move(targets)), stallLimit_(stallLimit) {
  // A reader or command that has gone must give EPIPE, not end the program.
  signal(SIGPIPE, SIG_IGN);
}

bool HostPrinterPorts::HasPort(int port) const {
  return port >= 1 && port <= 3 && !targets_.targets[port - 1].empty();
}

std::unique_ptr<PrinterJob> HostPrinterPorts::StartJob(int port) {
  const std::string& target = targets_.targets[port - 1];
  if (target[0] == '|') return std::make_unique<CommandJob>(target.substr(1), stallLimit_);
  return std::make_unique<DeviceJob>(target, stallLimit_);
}

}  // namespace twk
