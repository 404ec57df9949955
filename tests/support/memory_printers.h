#pragma once
// Printer ports that record the bytes each printer received and fail on demand.

#include <array>
#include <string>

#include "platform/printer_ports.h"

namespace twk::test {

class MemoryPrinters : public PrinterPorts {
 public:
  // Ports 1..`ports` exist.
  explicit MemoryPrinters(int ports = 3);

  // Every byte printer `port` received, all jobs in order.
  const std::string& Output(int port) const { return state(port).output; }
  // After `after` more bytes reach the printer, the next `times` of them fail with `condition`
  // (times < 0: every one). After a failure the job's target is opened anew at the next byte
  // (a printer switched off and on), or with `keeps` stays as it was (a stalled one).
  void FailSend(int port, PrinterCondition condition, int after = 0, int times = 1,
                bool keeps = false);
  // The next `times` Finish calls of jobs on `port` fail with `condition`.
  void FailFinish(int port, PrinterCondition condition, int times = 1);
  // Jobs started, finished successfully and abandoned on `port`.
  int JobsStarted(int port) const { return state(port).started; }
  int JobsFinished(int port) const { return state(port).finished; }
  int JobsAbandoned(int port) const { return state(port).abandoned; }

  bool HasPort(int port) const override;
  std::unique_ptr<PrinterJob> StartJob(int port) override;

  struct PortState {
    bool present = false;
    std::string output;
    PrinterCondition sendFailure = PrinterCondition::kOk;
    int sendAfter = 0;
    int sendTimes = 0;
    bool sendKeeps = false;
    PrinterCondition finishFailure = PrinterCondition::kOk;
    int finishTimes = 0;
    int started = 0;
    int finished = 0;
    int abandoned = 0;
  };

 private:
  PortState& state(int port) { return ports_.at(port - 1); }
  const PortState& state(int port) const { return ports_.at(port - 1); }

  std::array<PortState, 3> ports_{};
};

}  // namespace twk::test
