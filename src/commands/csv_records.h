#pragma once
// Reading RFC 4180 CSV text: fields separated by commas, records by CR LF (or LF alone), a field
// in double quotes holding commas, line breaks and doubled quotes.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace twk {

struct CsvRecord {
  int row = 0;  // 1 for the first record of the text
  // The fields, each cut to the reader's limit (`cut` tells which were longer), and at most
  // the reader's number of them; `count` is how many the record has.
  std::vector<std::string> fields;
  std::vector<bool> cut;
  std::size_t count = 0;
};

// Text that is not CSV, at record `row`.
struct CsvFault : std::runtime_error {
  CsvFault(int row, const std::string& reason) : std::runtime_error(reason), row(row) {}
  int row;
};

// The records of a text that arrives in pieces, one at a time, so that what it holds in
// memory is one record cut to the limits, however long the text is.
class CsvReader {
 public:
  // `next` gives the text's next piece, an empty one at its end. Fields longer than
  // `fieldBytes` bytes are cut to it; fields past the first `fields` are only counted.
  CsvReader(std::function<std::string_view()> next, std::size_t fields, std::size_t fieldBytes);

  // The next record into `record`; false at the end of the text. Blank lines are no records.
  // Throws CsvFault for a quote inside an unquoted field, text after a closing quote, and a
  // quoted field that never closes.
  bool Next(CsvRecord* record);

 private:
  // The byte `ahead` places on, or -1 past the end of the text.
  int Peek(std::size_t ahead = 0) {
    if (at_ + ahead < buffer_.size()) return static_cast<unsigned char>(buffer_[at_ + ahead]);
    return PeekFurther(ahead);
  }
  // Peek where the buffer must take the next piece first.
  int PeekFurther(std::size_t ahead);
  void Skip() { ++at_; }
  // 1 or 2 when a line end (LF, CR LF) starts here, else 0.
  std::size_t LineEnd();
  void ReadField(CsvRecord* record);
  // Field `index` of `record` (at most one past its last), to be read into.
  std::string& FieldAt(CsvRecord* record, std::size_t index);

  std::function<std::string_view()> next_;
  std::size_t maxFields_;
  std::size_t maxFieldBytes_;
  std::string buffer_;
  std::size_t at_ = 0;
  bool ended_ = false;
  int row_ = 1;
  // Where the bytes of fields past the kept ones go: nowhere.
  std::string dropped_;
};

// The records of `text` in order, by CsvReader without limits.
std::vector<CsvRecord> ParseCsv(std::string_view text);

}  // namespace twk
