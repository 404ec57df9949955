#pragma once
// The error trap: the one installed handler, the code it sees, the retry of the failed step,
// the standard error report and the ends of the program.
//
// A step is a leaf statement wrapped at its call site:  trap.Step([&] { WriteCard(slot); });
// A numbered error raised inside it goes to the handler; on RetryFailedStep the lambda runs
// again from its start. A step inside a step merges into the outermost one. With no handler, or
// for an error raised while the handler runs, the program ends with the standard report.

#include <functional>
#include <source_location>
#include <string>
#include <vector>

namespace twk {

class TextScreen;
class ChannelTable;

// Exit statuses that tell a parent how the program ended.
inline constexpr int kExitDone = 0;      // menu choice 7
inline constexpr int kExitReport = 1;    // the standard error report
inline constexpr int kExitHangUp = 129;  // the input ended: a hang-up, as a shell counts it
inline constexpr int kExitBreak = 130;   // Ctrl+C at a keyboard line

// Thrown to end the program; unwinds to the entry point, which restores the terminal, prints
// `lines` again on the normal screen and exits with `status`, or, when `signal` is not 0, ends
// by that signal's default action, so that a parent sees the signal that ended it.
struct ProgramEnd {
  std::vector<std::string> lines;
  int status = kExitDone;
  int signal = 0;
};

class ErrorTrap {
 public:
  using Handler = std::function<void()>;

  // `interactive`: the console is a terminal on both sides, so the report waits for a key.
  ErrorTrap(TextScreen& screen, ChannelTable& channels, bool interactive = true);

  // Installs `handler`; an empty one removes it. Removing it while an error is being handled
  // gives the standard report for that error (never returns then).
  void SetErrorHandler(Handler handler);
  // The code of the error being handled; 0 when none is.
  int ErrorCode() const;
  // Called by the handler: the failed step runs again once the handler returns. A handler that
  // returns without calling it ends the program with the report of the error it was given.
  void RetryFailedStep();

  // Runs `body` as one step (see above).
  template <class F>
  void Step(F&& body, std::source_location where = std::source_location::current()) {
    RunStep(std::function<void()>(std::forward<F>(body)), where);
  }

  // The normal end: closes (commits) every channel and throws ProgramEnd.
  [[noreturn]] void EndProgram();
  // The standard error report for `code` raised at `where`, then the closing steps: every
  // channel abandoned, and on a terminal "Hit any key to return to system" and one key awaited.
  // Throws ProgramEnd carrying the report line and kExitReport.
  [[noreturn]] void Report(int code, std::source_location where);
  // Ctrl+C in a keyboard line: the closing steps after "*Break*"; throws ProgramEnd carrying
  // "*Break*" and kExitBreak.
  [[noreturn]] void Break();

 private:
  void RunStep(const std::function<void()>& body, std::source_location where);
  // The closing steps: channels abandoned, `show` run, then the key wait on a terminal. A
  // signal that ends the wait ends the program by that signal.
  [[noreturn]] void Close(ProgramEnd end, const std::function<void()>& show);

  TextScreen& screen_;
  ChannelTable& channels_;
  bool interactive_;
  Handler handler_;
  bool handling_ = false;
  bool retry_ = false;
  int code_ = 0;
  int depth_ = 0;
  std::source_location failed_{};
};

// The report's text line for `code` at `where`: message, " in line ", N, " of module TWK32",
// four blanks, "at address " and two 16-bit hashes of the file and the function, in hex.
std::string ReportLine(int code, const std::source_location& where);

}  // namespace twk
