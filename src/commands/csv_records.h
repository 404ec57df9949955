#pragma once
// Reading RFC 4180 CSV text: fields separated by commas, records by CR LF (or LF alone), a field
// in double quotes holding commas, line breaks and doubled quotes.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

struct CsvRecord {
  int row;  // 1 for the first record of the text
  std::vector<std::string> fields;
};

// Text that is not CSV, at record `row`.
struct CsvFault : std::runtime_error {
  CsvFault(int row, const std::string& reason) : std::runtime_error(reason), row(row) {}
  int row;
};

// The records of `text` in order; blank lines are no records. Throws CsvFault for a quote
// inside an unquoted field, text after a closing quote, and a quoted field that never closes.
std::vector<CsvRecord> ParseCsv(std::string_view text);

}  // namespace twk
