#pragma once
// The printer ports 1-3 as the channels see them: each byte handed over at once, failures
// reported in the terms of a parallel printer. An interface: the host prints to files, devices
// and commands (HostPrinterPorts), the tests record the bytes or fail on demand.

#include <cstdint>
#include <memory>

namespace twk {

// What a transfer to a printer met.
enum class PrinterCondition {
  kOk,
  kNotReady,     // switched off, off line, cannot be opened, stalled, its command has gone
  kOutOfPaper,   // the device reports no space (ENOSPC)
  kFault,        // the device reports a write fault
  kUnavailable,  // the host refuses the write without a device report
  kIoError,      // every other failure; a print command that exited non-zero
};

// Human-readable name of a condition, for test output.
const char* PrinterConditionName(PrinterCondition condition);

// One print job: the bytes of one channel open on a printer.
// Destroying it abandons it (see Abandon).
class PrinterJob {
 public:
  virtual ~PrinterJob() = default;
  // Hands one byte to the printer. The target is opened at the first byte; a target that has
  // failed is opened afresh at the next byte (a command then gets the job again from its start).
  virtual PrinterCondition Send(std::uint8_t byte) = 0;
  // Ends the job: a command's input is closed and its exit awaited. On failure the job stays
  // open, and a further Finish sends the job again before it ends it.
  virtual PrinterCondition Finish() = 0;
  // Drops the job: nothing more is sent; a command is stopped. Safe to call more than once.
  virtual void Abandon() = 0;
};

class PrinterPorts {
 public:
  virtual ~PrinterPorts() = default;
  // Whether the machine has printer port `port` (1-3).
  virtual bool HasPort(int port) const = 0;
  // A new job on an existing port; nothing is opened or sent yet.
  virtual std::unique_ptr<PrinterJob> StartJob(int port) = 0;
};

}  // namespace twk
