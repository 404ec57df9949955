// Any bytes as a CSV file to import: reading it either gives records or a fault naming a row
// within the text; records written again field by field read back the same; every field that
// has a code page 437 form gives the same codes again from its own UTF-8.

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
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
