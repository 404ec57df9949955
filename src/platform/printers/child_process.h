#pragma once
// A command run with /bin/sh in a process group of its own: its standard input a pipe the
// program writes, its output discarded, its error output kept in a memory file (which a chatty
// command cannot fill and block on) whose last lines tell why it failed. Whatever it starts ends
// with it: the program adopts the orphans of its commands and, once none runs, ends them all.

#include "platform/host_room.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace twk {

class ChildProcess {
 public:
  // How a command ended: its exit status, or the signal that ended it.
  struct Exit {
    bool exited = false;
    int code = 0;
    bool succeeded() const { return exited && code == 0; }
  };

  // How long a command that is ending, or that the program's own end stops, is given.
  static constexpr std::chrono::milliseconds kEndingGrace{100};

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Starts `command` when none runs, its input non-blocking; a new start keeps a new error
  // output. False when it cannot be started.
  bool Start(const std::string& command);
  bool running() const { return pid_ >= 0; }
  // The write end of its standard input; -1 once closed.
  int input() const { return input_.get(); }
  void CloseInput();
  // Whether it has ended within `limit` (it is not reaped). Waits without using the CPU. With
  // `endable` an end requested meanwhile throws HostEnd.
  bool ExitsWithin(std::chrono::milliseconds limit, bool endable) const;
  // How it has ended, without reaping it; nullopt while it runs.
  std::optional<Exit> Ended() const;
  // Waits for it to end and reaps it; nullopt when the wait fails. It is then no longer running.
  std::optional<Exit> Reap();
  // Stops it before its input ends, so that it cannot take a part of its input for the whole:
  // SIGTERM to its group, a bounded wait, then SIGKILL to the whole group, even when the shell
  // has gone (the unreaped shell keeps the group's number from being reused).
  void Stop();
  // The last lines it wrote to its error output, at most `count`, without their line ends, each
  // cut to `length` bytes; a line cut at the start of the part read is left out.
  std::vector<std::string> ErrorTail(std::size_t count, std::size_t length) const;
  // Forgets its error output.
  void DropErrors();

 private:
  // Its shell has ended: what it started ends with it, even what left its group or session or
  // outlived a command that succeeded; once no command runs, as no other command's process can
  // then be among them.
  void Gone();

  pid_t pid_ = -1;
  UniqueFd input_;
  UniqueFd errors_;  // its error output, a memory file
};

}  // namespace twk
