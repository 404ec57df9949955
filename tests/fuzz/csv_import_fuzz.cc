// Any bytes as a CSV file to import: reading it either gives records or a fault naming a row
// within the text, the same in pieces of any size as whole; records written again field by
// field read back the same; every field that has a code page 437 form gives the same codes again
// from its own UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "commands/csv_records.h"
#include "commands/register_formats.h"
#include "platform/text/utf8_text.h"

namespace {

using namespace twk;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Written(const std::vector<CsvRecord>& records) {
  std::string text;
  for (const CsvRecord& record : records) {
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      text += (i ? "," : "") + CsvField(record.fields[i]);
    }
    text += "\r\n";
  }
  return text;
}

// What a reader with small limits makes of `text` given in pieces of `piece` bytes, each in the
// storage of the one before: the records' rows, counts and kept fields, or the fault.
std::string ReadInPieces(std::string_view text, std::size_t piece) {
  std::size_t at = 0;
  std::string block;
  CsvReader reader(
      [&]() -> std::string_view {
        block.assign(text.substr(at, piece));
        at += block.size();
        return block;
      },
      3, 5);
  std::string read;
  try {
    for (CsvRecord record; reader.Next(&record);) {
      read += std::to_string(record.row) + "/" + std::to_string(record.count);
      for (std::size_t i = 0; i < record.fields.size(); ++i) {
        read += (record.cut[i] ? "[+" : "[") + record.fields[i] + "]";
      }
      read += "\n";
    }
  } catch (const CsvFault& fault) {
    read += "fault " + std::to_string(fault.row) + " " + fault.what();
  }
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Check(ReadInPieces(text, 1 + size % 17) == ReadInPieces(text, size + 1));
  std::vector<CsvRecord> records;
  try {
    records = ParseCsv(text);
  } catch (const CsvFault& fault) {
    Check(fault.row >= 1 && static_cast<std::size_t>(fault.row) <= size + 1);
    return 0;
  }
  int lastRow = 0;
  for (const CsvRecord& record : records) {
    Check(record.row > lastRow && !record.fields.empty());
    lastRow = record.row;
    for (const std::string& field : record.fields) {
      auto codes = Utf8ToCp437(field);
      if (const auto* cp437 = std::get_if<std::string>(&codes)) {
        auto again = Utf8ToCp437(Cp437ToUtf8(*cp437));
        Check(std::get<std::string>(again) == *cp437);
      }
    }
  }
  const std::vector<CsvRecord> reread = ParseCsv(Written(records));
  Check(reread.size() == records.size());
  for (std::size_t i = 0; i < records.size(); ++i) Check(reread[i].fields == records[i].fields);
  return 0;
}
