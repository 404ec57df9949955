#include "commands/csv_records.h"

#include <limits>

namespace twk {

CsvReader::CsvReader(std::function<std::string_view()> next, std::size_t fields,
                     std::size_t fieldBytes)
    : next_(std::move(next)), maxFields_(fields), maxFieldBytes_(fieldBytes) {}

int CsvReader::Peek(std::size_t ahead) {
  while (at_ + ahead >= buffer_.size() && !ended_) {
    buffer_.erase(0, at_);
    at_ = 0;
    const std::string_view piece = next_();
    if (piece.empty()) {
      ended_ = true;
    } else {
      buffer_.append(piece);
    }
  }
  if (at_ + ahead >= buffer_.size()) return -1;
  return static_cast<unsigned char>(buffer_[at_ + ahead]);
}

std::size_t CsvReader::LineEnd() {
  if (Peek() == '\n') return 1;
  if (Peek() == '\r' && Peek(1) == '\n') return 2;
  return 0;
}

void CsvReader::ReadField(CsvRecord* record) {
  const bool kept = record->count < maxFields_;
  ++record->count;
  std::string field;
  bool cut = false;
  const auto add = [&](char ch) {
    if (!kept) return;
    if (field.size() < maxFieldBytes_) {
      field += ch;
    } else {
      cut = true;
    }
  };
  if (Peek() == '"') {
    Skip();
    for (;;) {
      const int ch = Peek();
      if (ch < 0) throw CsvFault(row_, "a quoted field never closes");
      Skip();
      if (ch != '"') {
        add(static_cast<char>(ch));
      } else if (Peek() == '"') {
        Skip();
        add('"');
      } else {
        break;
      }
    }
    if (Peek() >= 0 && Peek() != ',' && LineEnd() == 0) {
      throw CsvFault(row_, "text after the closing quote of a field");
    }
  } else {
    for (int ch = Peek(); ch >= 0 && ch != ',' && LineEnd() == 0; ch = Peek()) {
      if (ch == '"') {
        throw CsvFault(row_, "a double quote inside a field that does not start with one");
      }
      add(static_cast<char>(ch));
      Skip();
    }
  }
  if (kept) {
    record->fields.push_back(std::move(field));
    record->cut.push_back(cut);
  }
}

bool CsvReader::Next(CsvRecord* record) {
  while (Peek() >= 0) {
    record->row = row_;
    record->fields.clear();
    record->cut.clear();
    record->count = 0;
    for (;;) {
      ReadField(record);
      if (Peek() != ',') break;
      Skip();
      if (Peek() < 0) {
        ReadField(record);  // a comma that ends the text ends an empty last field
        break;
      }
    }
    at_ += LineEnd();
    ++row_;
    const bool blank = record->count == 1 && record->fields[0].empty();
    if (!blank) return true;
  }
  return false;
}

std::vector<CsvRecord> ParseCsv(std::string_view text) {
  bool given = false;
  CsvReader reader(
      [&]() -> std::string_view {
        if (given) return {};
        given = true;
        return text;
      },
      std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max());
  std::vector<CsvRecord> records;
  for (CsvRecord record; reader.Next(&record);) records.push_back(record);
  return records;
}

}  // namespace twk
