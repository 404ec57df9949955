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
  // `next` gives the text's next piece, an empty one at its end; a piece is read whole before
  // the next is asked for, so the next may take its storage. Fields longer than
  // `fieldBytes` bytes are cut to it; fields past the first `fields` are only counted.
  CsvReader(std::function<std::string_view()> next, std::size_t fields, std::size_t fieldBytes);

  // The next record into `record`; false at the end of the text. Blank lines are no records.
  // Throws CsvFault for a quote inside an unquoted field, text after a closing quote, and a
  // quoted field that never closes.
  bool Next(CsvRecord* record);

 private:
  // What ended a field.
  enum class End { kComma, kLine, kText };

  // Whether a byte is left: the next piece is taken once this one is read.
  bool More() { return at_ != end_ || TakeNextPiece(); }
  bool TakeNextPiece();
  // Reads a field into `field`, or past it when it is not kept (null); sets cut_.
  End ReadField(std::string* field);
  // Appends `n` bytes from `from` to `field` as far as the limit lets it.
  void Add(std::string* field, const char* from, std::size_t n) {
    if (!field) return;
    if (n > maxFieldBytes_ - field->size()) {
      n = maxFieldBytes_ - field->size();
      cut_ = true;
    }
    field->append(from, n);
  }

  std::function<std::string_view()> next_;
  std::size_t maxFields_;
  std::size_t maxFieldBytes_;
  // A field is given room for the limit when it is this small: it never grows while it is read,
  // and a field handed over by swapping storage gets that room back in the storage it takes.
  static constexpr std::size_t kReservedMost = 4096;
  std::size_t reserve_;
  // The unread bytes of the piece at hand; a field's bytes are copied out as they are read, so
  // no piece is kept once it is read.
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  bool ended_ = false;
  int row_ = 1;
  bool cut_ = false;
  std::vector<std::size_t> cuts_;  // the fields of the record at hand that were cut
};

// The records of `text` in order, by CsvReader without limits.
std::vector<CsvRecord> ParseCsv(std::string_view text);

}  // namespace twk
