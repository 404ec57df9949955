#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "commands/arguments.h"
#include "commands/command_errors.h"
#include "commands/register_commands.h"
#include "commands/register_file.h"
#include "commands/register_formats.h"
#include "console/read_item.h"

namespace twk {

namespace {

constexpr std::size_t kBlock = 256 * 1024;

// Where an export goes: standard output, or a new file that replaces FILE at Finish. A CSV
// export takes a card's bare line as its row: texts of codes 32-126 alone, quoted where a comma
// or a blank at either end needs it, and numbers in their written form, as RFC 4180 writes them.
class ExportTarget : public RegisterFile::BareLines {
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
    std::copy(text.begin(), text.end(), Room(text.size()));
    fill_ += text.size();
    if (fill_ >= kBlock) Drain();
  }
  // Put of the card as `format` gives it; a CSV row goes straight into the buffer.
  void PutCard(ExportFormat format, const CardView& card, bool first) {
    if (format != ExportFormat::kCsv) {
      StoreView(record_, card);
      Put(ExportCard(format, record_, first));
      return;
    }
    char* const row = Room(CsvRowBound(card));
    fill_ = static_cast<std::size_t>(PutCsvRow(row, card) - buffer_.data());
    if (fill_ >= kBlock) Drain();
  }

  std::span<char> Room() override { return {Room(kBareLineMost), buffer_.size() - fill_}; }
  void Took(std::size_t bytes, long cards) override {
    fill_ += bytes;
    cards_ += cards;
    if (fill_ >= kBlock) Drain();
  }

  // How many cards went in as bare lines.
  long cards() const { return cards_; }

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
  // Where `n` more bytes go behind those pending.
  char* Room(std::size_t n) {
    if (buffer_.size() - fill_ < n) buffer_.resize(fill_ + n);
    return buffer_.data() + fill_;
  }

  void Drain() {
    if (!file_) {
      if (!host_.out.write(buffer_.data(), static_cast<std::streamsize>(fill_))) {
        throw WriteError();
      }
    } else {
      std::size_t written = 0;
      const std::span<const std::uint8_t> data(
          reinterpret_cast<const std::uint8_t*>(buffer_.data()), fill_);
      if (DiskCondition c = file_->Write(offset_, data, &written); c != DiskCondition::kOk) {
        throw CommandFailure(name_, ReasonOf(c));
      }
      offset_ += fill_;
    }
    fill_ = 0;
  }

  CommandHost& host_;
  std::string name_;
  std::unique_ptr<DiskFile> file_;
  std::uint64_t offset_ = 0;
  // Bytes [0, fill_) are pending; a block and the longest likely card fit without growing.
  std::vector<char> buffer_ = std::vector<char>(2 * kBlock);
  std::size_t fill_ = 0;
  long cards_ = 0;
  CardRecord record_;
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
    data.ForEachCardView(
        [&](const CardView& card) {
          target.PutCard(*format, card, first);
          first = false;
        },
        false, *format == ExportFormat::kCsv ? &target : nullptr);
  } catch (const CommandFailure&) {
    if (!first || target.cards() > 0) target.SendWhatWasRead();
    throw;
  }
  target.Put(ExportTail(*format));
  target.Finish();
  return kCommandDone;
}

}  // namespace twk
