#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "commands/arguments.h"
#include "commands/card_entry.h"
#include "commands/command_errors.h"
#include "commands/csv_records.h"
#include "commands/register_commands.h"
#include "commands/register_file.h"
#include "commands/register_formats.h"

namespace twk {

namespace {

// A row that no card can take: its field and why.
struct FieldFault {
  std::string_view field;
  std::string reason;
};

std::string LowerTrimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  std::string lower(text.substr(first, text.find_last_not_of(' ') - first + 1));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsHeader(const CsvRecord& record) {
  if (record.fields.size() != kCsvColumns.size()) return false;
  for (std::size_t i = 0; i < kCsvColumns.size(); ++i) {
    if (LowerTrimmed(record.fields[i]) != kCsvColumns[i]) return false;
  }
  return true;
}

CardRecord CardOfRow(const CsvRecord& record) {
  const auto& f = record.fields;
  if (f.size() != kCsvColumns.size()) {
    throw FieldFault{
        "", std::to_string(f.size()) + " fields, not " + std::to_string(kCsvColumns.size())};
  }
  auto card = CardAsAddTakes(std::span<const std::string, 8>(f.data(), 8));
  if (auto* fault = std::get_if<EntryFault>(&card)) {
    throw FieldFault{kCsvColumns[fault->field], std::move(fault->reason)};
  }
  return std::get<CardRecord>(std::move(card));
}

// The whole of host file `path`, read under the program's shared lock.
std::string ReadWhole(CommandHost& host, const std::string& name) {
  const std::string path = name.starts_with('/') ? name : host.drives.workingDirectory + "/" + name;
  std::unique_ptr<DiskFile> file;
  if (DiskCondition c = host.disk.OpenForRead(path, &file); c != DiskCondition::kOk) {
    throw CommandFailure(name, ReasonOf(c));
  }
  std::string content;
  std::array<std::uint8_t, 64 * 1024> block;
  for (;;) {
    std::size_t got = 0;
    if (DiskCondition c = file->Read(content.size(), block, &got); c != DiskCondition::kOk) {
      throw CommandFailure(name, ReasonOf(c));
    }
    if (got == 0) break;
    content.append(reinterpret_cast<const char*>(block.data()), got);
  }
  file->Abandon();
  return content;
}

}  // namespace

int ImportCommand(std::span<const std::string> args, CommandHost& host) {
  constexpr std::array<std::string_view, 1> kValued = {"--format"};
  const CommandArguments parsed(args, kValued);
  if (const std::string format = parsed.Option("--format").value_or("csv"); format != "csv") {
    throw UsageError("unknown import format '" + format + "' (csv)");
  }
  if (parsed.operands().empty()) throw UsageError("import needs the CSV FILE to read");
  const std::string& file = parsed.operands()[0];
  RegisterFile data(host, parsed.FinalOperand(1));

  std::string text = ReadWhole(host, file);
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // the mark some spreadsheets write
  std::vector<CsvRecord> records;
  try {
    records = ParseCsv(text);
  } catch (const CsvFault& fault) {
    throw CommandFailure(file, "row " + std::to_string(fault.row) + ": " + fault.what());
  }
  if (records.empty() || !IsHeader(records.front())) {
    std::string header;
    for (std::string_view column : kCsvColumns)
      header += (header.empty() ? "" : ",") + std::string(column);
    throw CommandFailure(file, "row 1: not the header row '" + header + "'");
  }
  std::vector<CardRecord> cards;
  for (std::size_t i = 1; i < records.size(); ++i) {
    try {
      cards.push_back(CardOfRow(records[i]));
    } catch (const FieldFault& fault) {
      throw CommandFailure(file, "row " + std::to_string(records[i].row) +
                                     (fault.field.empty() ? "" : ", " + std::string(fault.field)) +
                                     ": " + fault.reason);
    }
  }
  data.Append(cards);
  return kCommandDone;
}

}  // namespace twk
