/*
 * Simulates printer jobs that append to their port's output and take injected failures from the
 * same port state. That state belongs to MemoryPrinters and is shared by all jobs on a port, so it
 * must outlive them, and a failure left over from one job hits the next.
 */
#include "support/memory_printers.h"

namespace twk::test {

namespace {

class MemoryJob : public PrinterJob {
 public:
  explicit MemoryJob(MemoryPrinters::PortState& port) : port_(port) { ++port_.started; }
  ~MemoryJob() override { Abandon(); }

  PrinterCondition Finish() override {
    if (done_) return PrinterCondition::kOk;
    // A failed Finish leaves the job undone, so it can be finished again or abandoned. A negative
    // count never runs out.
    if (port_.finishTimes != 0) {
      if (port_.finishTimes > 0) --port_.finishTimes;
      return port_.finishFailure;
    }
    done_ = true;
    ++port_.finished;
    return PrinterCondition::kOk;
  }

  void Abandon() override {
    if (done_) return;
    done_ = true;
    ++port_.abandoned;
  }

 protected:
  PrinterCondition Open() override {
    // After a failed send without sendKeeps, open_ is false again and the next Open reports a new
    // opening.
    if (!open_) OpenedAnew();
    open_ = true;
    return PrinterCondition::kOk;
  }

  PrinterCondition Write(std::uint8_t byte) override {
    if (port_.sendTimes != 0) {
      // With after 2 and times 1, two bytes pass, the third fails without reaching the output, and
      // the fourth passes.
      if (port_.sendAfter > 0) {
        --port_.sendAfter;
      } else {
        if (port_.sendTimes > 0) --port_.sendTimes;
        open_ = port_.sendKeeps;
        return port_.sendFailure;
      }
    }
    port_.output.push_back(static_cast<char>(byte));
    return PrinterCondition::kOk;
  }

 private:
  MemoryPrinters::PortState& port_;
  bool done_ = false;
  bool open_ = false;
};

}  // namespace

MemoryPrinters::MemoryPrinters(int ports) {
  for (int i = 0; i < 3; ++i) ports_[i].present = i < ports;
}

void MemoryPrinters::FailSend(int port, PrinterCondition condition, int after, int times,
                              bool keeps) {
  auto& s = state(port);
  s.sendKeeps = keeps;
  s.sendFailure = condition;
  s.sendAfter = after;
  s.sendTimes = times;
}

void MemoryPrinters::FailFinish(int port, PrinterCondition condition, int times) {
  auto& s = state(port);
  s.finishFailure = condition;
  s.finishTimes = times;
}

bool MemoryPrinters::HasPort(int port) const {
  // The range test must come first, as state() throws for a port outside 1 to 3.
  return port >= 1 && port <= 3 && state(port).present;
}

std::unique_ptr<PrinterJob> MemoryPrinters::StartJob(int port) {
  return std::make_unique<MemoryJob>(state(port));
}

}  // namespace twk::test
