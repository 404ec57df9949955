#include <array>
#include <memory>
#include <optional>
#include <ostream>

#include "commands/arguments.h"
#include "commands/command_errors.h"
#include "commands/register_commands.h"
#include "commands/register_file.h"
#include "commands/register_formats.h"

namespace twk {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

// Where an export goes: standard output, or a new file that replaces FILE at Finish.
class ExportTarget {
 public:
  ExportTarget(CommandHost& host, std::optional<std::string> file) : host_(host) {
    if (!file) return;
    name_ = *file;
    const std::string path =
        file->starts_with('/') ? *file : host.drives.workingDirectory + "/" + *file;
    if (DiskCondition c = host.disk.OpenForReplace(path, &file_); c != DiskCondition::kOk) {
      throw CommandFailure(name_, ReasonOf(c));
    }
  }
  // An export that did not finish leaves FILE as it was (a new one never appears).
  ~ExportTarget() {
    if (file_) file_->Abandon();
  }

  void Put(std::string_view text) {
    pending_ += text;
    if (pending_.size() >= kBlock) Drain();
  }
  // Put of the card as `format` gives it.
  void PutCard(ExportFormat format, const CardRecord& card, bool first) {
    AppendExportCard(pending_, format, card, first);
    if (pending_.size() >= kBlock) Drain();
  }

  // After a failed read: standard output still gets every card read before it, so the sound
  // part of a damaged file can be kept; a file is left as it was.
  void SendWhatWasRead() noexcept {
    if (file_) return;
    try {
      Drain();
      host_.out.flush();
    } catch (const CommandFailure&) {
      // The read's failure is the one to report.
    }
  }

  void Finish() {
    Drain();
    if (!file_) {
      if (!host_.out.flush()) throw WriteError();
      return;
    }
    if (DiskCondition c = file_->Commit(); c != DiskCondition::kOk) {
      throw CommandFailure(name_, ReasonOf(c));
    }
    file_.reset();
  }

 private:
  void Drain() {
    if (!file_) {
      if (!host_.out.write(pending_.data(), static_cast<std::streamsize>(pending_.size()))) {
        throw WriteError();
      }
    } else {
      std::size_t written = 0;
      const auto bytes = std::as_bytes(std::span(pending_));
      const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               bytes.size());
      if (DiskCondition c = file_->Write(offset_, data, &written); c != DiskCondition::kOk) {
        throw CommandFailure(name_, ReasonOf(c));
      }
      offset_ += pending_.size();
    }
    pending_.clear();
  }

  CommandHost& host_;
  std::string name_;
  std::unique_ptr<DiskFile> file_;
  std::uint64_t offset_ = 0;
  std::string pending_;
};

}  // namespace

int ExportCommand(std::span<const std::string> args, CommandHost& host) {
  constexpr std::array<std::string_view, 2> kValued = {"--format", "--output"};
  const CommandArguments parsed(args, kValued);
  const std::string formatName = parsed.Option("--format").value_or("csv");
  const std::optional<ExportFormat> format = ExportFormatNamed(formatName);
  if (!format)
    throw UsageError("unknown format '" + formatName + "' (csv, json, bitwarden or keepass)");
  RegisterFile data(host, parsed.FinalOperand(0));
  std::optional<std::string> output = parsed.Option("--output");
  if (output == "-") output.reset();  // standard output, as without the option
  ExportTarget target(host, output);
  target.Put(ExportHead(*format));
  bool first = true;
  try {
    data.ForEachCard([&](const CardRecord& card) {
      target.PutCard(*format, card, first);
      first = false;
    });
  } catch (const CommandFailure&) {
    if (!first) target.SendWhatWasRead();
    throw;
  }
  target.Put(ExportTail(*format));
  target.Finish();
  return kCommandDone;
}

}  // namespace twk
