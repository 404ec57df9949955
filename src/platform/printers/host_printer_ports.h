#pragma once
// Printers 1-3 on the host: a path (a regular file appended to, created 0600, or a character
// device) or "|command" run with /bin/sh once per job with the job's bytes on its standard
// input. Writes never block for longer than the stall limit; a stalled printer is not ready, a
// command that fails is a printer fault. Whatever a command starts ends with its job.

#include "platform/host_room.h"

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/printer_ports.h"

namespace twk {

// Where each printer's bytes go; empty when the machine has no such port.
struct PrinterTargets {
  std::array<std::string, 3> targets{};
};

// The condition of a failed write to a printer target: EIO, EAGAIN, ETIMEDOUT, EPIPE, ENXIO and
// ENODEV are not ready, ENOSPC out of paper, EACCES, EPERM and EBADF a refusal without a device
// report; anything else an I/O error.
PrinterCondition PrinterConditionOfErrno(int err);

// TALLYWICK_LPT1..3; an unset LPT1 is "|lp" when an lp command is on PATH.
PrinterTargets PrinterTargetsFromEnvironment();

class HostPrinterPorts : public PrinterPorts {
 public:
  // `stallLimit`: how long one byte may wait for a printer that takes nothing before the job
  // is not ready. Ignores SIGPIPE, so that a reader that went away gives EPIPE.
  explicit HostPrinterPorts(PrinterTargets targets,
                            std::chrono::milliseconds stallLimit = std::chrono::seconds(3));
  bool HasPort(int port) const override;
  std::unique_ptr<PrinterJob> StartJob(int port) override;
  // Why print commands failed during the run, oldest first, for the entry point to print once
  // the terminal is back: the last lines of each failed command's error output, e.g.
  // "tallywick: printer 1 (lp -d office): lp: The printer or class does not exist.", or how it
  // ended when it wrote none. A failure repeated by a retry is noted once; the last few are kept.
  const std::vector<std::string>& FailureNotes() const;

 private:
  PrinterTargets targets_;
  std::chrono::milliseconds stallLimit_;
  std::shared_ptr<std::vector<std::string>> notes_;
};

}  // namespace twk
