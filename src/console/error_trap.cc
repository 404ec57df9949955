#include "console/error_trap.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "console/channels.h"
#include "console/error.h"
#include "console/text_screen.h"
#include "platform/keyboard.h"

namespace twk {

namespace {

// Long enough to see the report before the key wait starts.
constexpr int kReportPauseMs = 500;

// FNV-1a folded to 16 bits: the same text gives the same value in every run and every build.
std::uint16_t Hash16(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

// The file name without its directories, so the address does not depend on the build tree.
std::string_view BaseName(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ReportLine(int code, const std::source_location& where) {
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", Hash16(BaseName(where.file_name())),
                Hash16(where.function_name()));
  std::string line(ErrorMessage(code));
  line += " in line ";
  line += std::to_string(where.line());
  line += " of module TWK32    at address ";
  line += address;
  return line;
}

ErrorTrap::ErrorTrap(TextScreen& screen, ChannelTable& channels, bool interactive)
    : screen_(screen), channels_(channels), interactive_(interactive) {}

void ErrorTrap::SetErrorHandler(Handler handler) {
  handler_ = std::move(handler);
  if (!handler_ && handling_) Report(code_, failed_);
}

int ErrorTrap::ErrorCode() const {
  return code_;
}

void ErrorTrap::RetryFailedStep() {
  code_ = 0;
  handling_ = false;
  retry_ = true;
}

void ErrorTrap::RunStep(const std::function<void()>& body, std::source_location where) {
  if (depth_ > 0) {  // a step inside a step is part of the outer one
    body();
    return;
  }
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } inside(depth_);

  const PrinterMark printers = channels_.MarkPrinters();
  for (bool retried = false;; retried = true) {
    // A retried line is laid out from the column where the failed attempt began.
    if (retried) channels_.RewindPrinters(printers);
    try {
      body();
      return;
    } catch (const NumberedError& error) {
      if (!handler_ || handling_) Report(error.code(), where);
      code_ = error.code();
      handling_ = true;
      retry_ = false;
      failed_ = where;
      // A copy: the handler may remove itself while it runs.
      Handler handler = handler_;
      try {
        handler();
      } catch (const NumberedError& inHandler) {
        Report(inHandler.code(), inHandler.where());
      }
      // A handler that neither retries nor ends the program leaves the step failed.
      if (!retry_) Report(code_, failed_);
    }
  }
}

void ErrorTrap::EndProgram() {
  Step([&] { channels_.CloseAllChannels(); });
  code_ = 0;
  screen_.Flush();  // the screen keeps what was last drawn
  throw ProgramEnd{};
}

void ErrorTrap::Report(int code, std::source_location where) {
  std::string line = ReportLine(code, where);
  Close({.lines = {line}, .status = kExitReport}, [&] {
    screen_.PrintLine();
    PutText(screen_, line);
    screen_.PrintLine();
  });
}

void ErrorTrap::Break() {
  Close({.lines = {"*Break*"}, .status = kExitBreak}, [] {});
}

void ErrorTrap::Close(ProgramEnd end, const std::function<void()>& show) {
  handler_ = nullptr;
  handling_ = false;
  // Only the program's own closes commit; an abnormal end leaves every file as it was.
  channels_.AbandonAllChannels();
  try {
    show();
    if (interactive_) {
      screen_.PrintLine();
      PutText(screen_, "Hit any key to return to system");
      screen_.Pause(kReportPauseMs);
      screen_.DiscardKeys();
      screen_.AwaitKey();
      screen_.PrintLine();
    }
    screen_.Flush();
  } catch (const HostEnd& hostEnd) {
    // The terminal went away, the input ended or a signal came: end at once. The lines are
    // still shown once the terminal is back.
    end.signal = hostEnd.signal;
  }
  throw std::move(end);
}

}  // namespace twk
