#pragma once
// The printer ports 1-3 as the channels see them: each byte handed over at once, failures
// reported in the terms of a parallel printer. An interface: the host prints to files, devices
// and commands (HostPrinterPorts), the tests record the bytes or fail on demand.

#include <algorithm>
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

// One print job: the bytes of one channel open on a printer, a stream counted from the job's
// start. A step that failed sends its bytes again from where it began (RewindTo); a target that
// still holds some of them is not given those again, so the paper reads as if nothing had failed.
// Destroying a job abandons it (see Abandon).
class PrinterJob {
 public:
  virtual ~PrinterJob() = default;
  // Hands the byte at Position() to the printer. The target is opened at the first byte; a
  // target that has failed is opened again at the next byte. A byte that the target already
  // holds is passed over. kOk moves Position() on; a failure leaves it.
  PrinterCondition Send(std::uint8_t byte);
  // Where the next byte stands in the job's stream.
  std::uint64_t Position() const { return position_; }
  // The bytes from `position` (not beyond Position()) come again: a retried step.
  void RewindTo(std::uint64_t position) { position_ = std::min(position, position_); }
  // Ends the job: a command's input is closed and its exit awaited. On failure the job stays
  // open, and a further Finish sends the job again before it ends it.
  virtual PrinterCondition Finish() = 0;
  // Drops the job: nothing more is sent; a command is stopped. Safe to call more than once.
  virtual void Abandon() = 0;

 protected:
  // Makes the target ready to take bytes, opening it when it is not open. An implementation
  // that opens a target holding nothing of the job calls OpenedAnew.
  virtual PrinterCondition Open() = 0;
  // Writes one byte to the open target.
  virtual PrinterCondition Write(std::uint8_t byte) = 0;
  // The target now open holds none of the bytes sent before: a retried step gives it all its
  // bytes, from the column where the step began.
  void OpenedAnew() { held_ = position_; }

 private:
  std::uint64_t position_ = 0;
  // The end of the bytes the target holds, a stream position.
  std::uint64_t held_ = 0;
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
