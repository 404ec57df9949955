#include "commands/csv_records.h"

namespace twk {

std::vector<CsvRecord> ParseCsv(std::string_view text) {
  std::vector<CsvRecord> records;
  CsvRecord record{1, {}};
  std::size_t at = 0;
  const auto lineEndAt = [&](std::size_t i) {
    if (i < text.size() && text[i] == '\n') return std::size_t{1};
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') return std::size_t{2};
    return std::size_t{0};
  };
  while (at < text.size()) {
    std::string field;
    if (text[at] == '"') {
      for (++at;; ++at) {
        if (at >= text.size()) throw CsvFault(record.row, "a quoted field never closes");
        if (text[at] != '"') {
          field += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '"') {
          field += '"';
          ++at;
        } else {
          ++at;
          break;
        }
      }
      if (at < text.size() && text[at] != ',' && !lineEndAt(at)) {
        throw CsvFault(record.row, "text after the closing quote of a field");
      }
    } else {
      while (at < text.size() && text[at] != ',' && !lineEndAt(at)) {
        if (text[at] == '"') {
          throw CsvFault(record.row, "a double quote inside a field that does not start with one");
        }
        field += text[at++];
      }
    }
    record.fields.push_back(std::move(field));
    if (at < text.size() && text[at] == ',') {
      if (++at < text.size()) continue;
      record.fields.emplace_back();  // a comma that ends the text ends an empty last field
    } else {
      at += lineEndAt(at);
    }
    const bool blank = record.fields.size() == 1 && record.fields[0].empty();
    const int next = record.row + 1;
    if (!blank) records.push_back(std::move(record));
    record = CsvRecord{next, {}};
  }
  return records;
}

}  // namespace twk
