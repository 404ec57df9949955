#include "platform/printers/host_printer_ports.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/disk/host_path.h"
#include "platform/end_request.h"
#include "platform/posix/unique_fd.h"
#include "platform/printers/child_process.h"
#include "platform/secure_buffer.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8_text.h"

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
// is read only once the printer makes us wait: every byte of a job comes through here. A
// failure sets `*err` to its errno, or to 0 when the printer took nothing within `limit`.
PrinterCondition WriteByte(int fd, std::uint8_t byte, std::chrono::milliseconds limit, int* err) {
  std::optional<Clock::time_point> deadline;
  for (;;) {
    ssize_t n = write(fd, &byte, 1);
    if (n == 1) return PrinterCondition::kOk;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      *err = errno;
      return PrinterConditionOfErrno(errno);
    }
    if (!deadline) deadline = Clock::now() + limit;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    if (left.count() <= 0) {
      *err = 0;
      return PrinterCondition::kNotReady;
    }
    PollOrEnd(fd, POLLOUT, static_cast<int>(left.count()) + 1);
  }
}

// A path target: opened at the first byte. A stalled target stays open. A target that failed
// otherwise is closed and opened again at the next byte; it still holds what it took when it is
// the same device or file, a file still of the length it was left at, and not a pipe (a new
// reader) nor one that went away (EPIPE, ENXIO, EIO, ENODEV).
class DeviceJob : public PrinterJob {
 public:
  DeviceJob(std::string path, std::chrono::milliseconds limit)
      : path_(std::move(path)), limit_(limit) {}
  ~DeviceJob() override { Abandon(); }

  PrinterCondition Finish() override {
    return fd_.Close() == 0 || errno == EINTR ? PrinterCondition::kOk
                                              : PrinterConditionOfErrno(errno);
  }

  void Abandon() override { fd_.Reset(); }

 protected:
  PrinterCondition Open() override {
    if (fd_.valid()) return PrinterCondition::kOk;
    fd_.Reset(open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                   0600));
    if (!fd_.valid()) return PrinterCondition::kNotReady;
    struct stat now {};
    const bool stated = fstat(fd_.get(), &now) == 0;
    if (stated && S_ISREG(now.st_mode) && !InTrustedPlace(now)) {
      Abandon();  // another user's file, planted where everyone may write, would read the job
      return PrinterCondition::kNotReady;
    }
    bool same = false;
    if (stated && left_) {
      // The file offset follows the end, so that it tells the length the job leaves it at.
      const off_t length = S_ISREG(now.st_mode) ? lseek(fd_.get(), 0, SEEK_END) : 0;
      same = now.st_dev == left_->device && now.st_ino == left_->inode && length == left_->length;
    } else if (S_ISREG(now.st_mode)) {
      lseek(fd_.get(), 0, SEEK_END);
    }
    left_.reset();
    if (!same) OpenedAnew();
    return PrinterCondition::kOk;
  }

  PrinterCondition Write(std::uint8_t byte) override {
    int err = 0;
    PrinterCondition c = WriteByte(fd_.get(), byte, limit_, &err);
    if (c == PrinterCondition::kOk || err == 0) return c;  // a stalled target keeps its bytes
    struct stat info {};
    const bool gone = err == EPIPE || err == ENXIO || err == EIO || err == ENODEV;
    if (!gone && fstat(fd_.get(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISCHR(info.st_mode))) {
      left_ = Left{info.st_dev, info.st_ino,
                   S_ISREG(info.st_mode) ? lseek(fd_.get(), 0, SEEK_CUR) : off_t{0}};
    }
    Abandon();
    return c;
  }

 private:
  // The target a failure closed, while it may still hold the job's bytes.
  struct Left {
    dev_t device;
    ino_t inode;
    off_t length;  // a file's length as the job left it; 0 for a device
  };

  // Whether the file may be written where it stands (MayWrite, for its directory).
  bool InTrustedPlace(const struct stat& file) const {
    const std::size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path_.substr(0, slash);
    const UniqueFd dirFd(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return dirFd.valid() && MayWrite(dirFd.get(), file);
  }

  std::string path_;
  std::chrono::milliseconds limit_;
  UniqueFd fd_;
  std::optional<Left> left_;
};

// A command may take this many stall limits to finish its job before it counts as hung.
constexpr int kFinishStalls = 10;

// How many notes of failed print commands are kept for the end of the program, the last ones.
constexpr std::size_t kMaxNotes = 10;
// How much of a failed command's error output is kept: its last lines.
constexpr std::size_t kErrorLines = 3;
constexpr std::size_t kErrorLineLength = 200;

// `line` as code page 437 text that shows as written: UTF-8 characters by their codes, and
// what has none (a control character, a character the code page lacks, a broken byte) as '?'.
std::string ShownAsCp437(std::string_view line) {
  return Utf8AsShown(line, Cp437FromUnicode);
}

// A "|command" target: the command is started at the first byte; the job's bytes are kept so
// that a command that fails is started afresh and given the whole job again. When the command
// fails, the last lines of its error output are noted for the end of the program.
class CommandJob : public PrinterJob {
 public:
  CommandJob(int port, std::string command, std::chrono::milliseconds limit,
             std::shared_ptr<std::vector<std::string>> notes)
      : port_(port), command_(std::move(command)), limit_(limit), notes_(std::move(notes)) {}
  ~CommandJob() override { Abandon(); }

  PrinterCondition Finish() override {
    if (job_.empty() && !child_.running()) return PrinterCondition::kOk;
    if (PrinterCondition c = EnsureRunning(); c != PrinterCondition::kOk) return c;
    child_.CloseInput();
    if (!child_.ExitsWithin(limit_ * kFinishStalls, true)) {
      child_.Stop();
      return PrinterCondition::kNotReady;
    }
    const std::optional<ChildProcess::Exit> how = child_.Reap();
    if (!how) {
      child_.DropErrors();
      return PrinterCondition::kIoError;
    }
    if (how->succeeded()) {
      child_.DropErrors();
      ForgetJob();
      return PrinterCondition::kOk;
    }
    // A print command that fails is a printer with a fault: the prompt, then the whole job
    // again.
    Note(*how);
    child_.DropErrors();
    return PrinterCondition::kFault;
  }

  void Abandon() override {
    child_.Stop();
    child_.DropErrors();
    ForgetJob();
  }

 protected:
  // A command started afresh is given the job so far, so it holds every byte sent.
  PrinterCondition Open() override { return EnsureRunning(); }

  PrinterCondition Write(std::uint8_t byte) override {
    int err = 0;
    if (WriteByte(child_.input(), byte, limit_, &err) != PrinterCondition::kOk) {
      return TransferFailed();
    }
    job_.push_back(byte);
    return PrinterCondition::kOk;
  }

 private:
  // Drops the job's copy, wiped first: it may hold the cards of a sealed register.
  void ForgetJob() {
    WipeBytes(job_.data(), job_.size());
    job_.clear();
  }

  // The command stopped taking the job: a fault when it has already ended with a failure
  // (noted), else not ready. The command is stopped either way.
  PrinterCondition TransferFailed() {
    // A command that closed its input is usually ending: give it a moment to say how.
    const std::optional<ChildProcess::Exit> how =
        child_.ExitsWithin(ChildProcess::kEndingGrace, false) ? child_.Ended() : std::nullopt;
    const bool failed = how && !how->succeeded();
    if (failed) Note(*how);
    child_.Stop();
    child_.DropErrors();
    return failed ? PrinterCondition::kFault : PrinterCondition::kNotReady;
  }

  // Notes why the command failed: the last lines of its error output, or how it ended (its
  // exit status, or the signal that ended it).
  void Note(const ChildProcess::Exit& how) {
    std::vector<std::string> lines;
    for (const std::string& line : child_.ErrorTail(kErrorLines, kErrorLineLength)) {
      lines.push_back(ShownAsCp437(line));
    }
    if (lines.empty()) {
      lines.push_back(how.exited ? "the command ended with status " + std::to_string(how.code)
                                 : "the command was ended by signal " + std::to_string(how.code));
    }
    const std::string lead =
        "tallywick: printer " + std::to_string(port_) + " (" + ShownAsCp437(command_) + "): ";
    for (const std::string& line : lines) {
      const std::string note = lead + line;
      // A retried job that fails alike says so once.
      if (std::find(notes_->begin(), notes_->end(), note) == notes_->end()) {
        notes_->push_back(note);
      }
    }
    if (notes_->size() > kMaxNotes) notes_->erase(notes_->begin(), notes_->end() - kMaxNotes);
  }

  // Starts the command when it is not running and hands it the job so far.
  PrinterCondition EnsureRunning() {
    if (child_.running()) return PrinterCondition::kOk;
    if (!child_.Start(command_)) return PrinterCondition::kNotReady;
    for (std::uint8_t b : job_) {
      int err = 0;
      if (WriteByte(child_.input(), b, limit_, &err) != PrinterCondition::kOk) {
        return TransferFailed();
      }
    }
    return PrinterCondition::kOk;
  }

  int port_;
  std::string command_;
  std::chrono::milliseconds limit_;
  std::shared_ptr<std::vector<std::string>> notes_;
  std::vector<std::uint8_t> job_;
  ChildProcess child_;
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
    : targets_(std::move(targets)),
      stallLimit_(stallLimit),
      notes_(std::make_shared<std::vector<std::string>>()) {
  // A reader or command that has gone must give EPIPE, not end the program.
  signal(SIGPIPE, SIG_IGN);
}

const std::vector<std::string>& HostPrinterPorts::FailureNotes() const {
  return *notes_;
}

bool HostPrinterPorts::HasPort(int port) const {
  return port >= 1 && port <= 3 && !targets_.targets[port - 1].empty();
}

std::unique_ptr<PrinterJob> HostPrinterPorts::StartJob(int port) {
  const std::string& target = targets_.targets[port - 1];
  if (target[0] == '|') {
    return std::make_unique<CommandJob>(port, target.substr(1), stallLimit_, notes_);
  }
  return std::make_unique<DeviceJob>(target, stallLimit_);
}

}  // namespace twk
