#include "commands/csv_records.h"

#include <algorithm>
#include <limits>

namespace twk {

CsvReader::CsvReader(std::function<std::string_view()> next, std::size_t fields,
                     std::size_t fieldBytes)
    : next_(std::move(next)), maxFields_(fields), maxFieldBytes_(fieldBytes) {}

int CsvReader::PeekFurther(std::size_t ahead) {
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
  std::string& field = kept ? FieldAt(record, record->count - 1) : dropped_;
  field.clear();
  bool cut = false;
  const auto add = [&](std::string_view text) {
    if (!kept) return;
    const std::size_t room = maxFieldBytes_ - std::min(field.size(), maxFieldBytes_);
    if (text.size() > room) cut = true;
    field.append(text.substr(0, room));
  };
  // The bytes from here that are none of `stops`, as far as the buffer holds them, consumed.
  const auto run = [&](auto stops) {
    const auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(at_);
    const std::size_t n = static_cast<std::size_t>(std::find_if(from, buffer_.end(), stops) - from);
    add(std::string_view(buffer_).substr(at_, n));
    at_ += n;
  };
  if (Peek() == '"') {
    Skip();
    for (;;) {
      const int ch = Peek();
      if (ch < 0) throw CsvFault(row_, "a quoted field never closes");
      if (ch != '"') {
        run([](char c) { return c == '"'; });
        continue;
      }
      Skip();
      if (Peek() == '"') {
        Skip();
        add("\"");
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
      if (ch == '\r') {
        // A carriage return not followed by a line feed is the field's own.
        add("\r");
        Skip();
        continue;
      }
      run([](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    }
  }
  if (kept) record->cut[record->count - 1] = cut;
}

std::string& CsvReader::FieldAt(CsvRecord* record, std::size_t index) {
  // A record read into again keeps its fields' storage.
  if (index == record->fields.size()) {
    record->fields.emplace_back();
    record->cut.push_back(false);
  }
  return record->fields[index];
}

bool CsvReader::Next(CsvRecord* record) {
  while (Peek() >= 0) {
    record->row = row_;
    record->count = 0;
    // Fields are read into those the record held before, and the ones left over go.
    for (;;) {
      ReadField(record);
      if (Peek() != ',') break;
      Skip();
      if (Peek() < 0) {
        ReadField(record);  // a comma that ends the text ends an empty last field
        break;
      }
    }
    const std::size_t kept = std::min(record->count, maxFields_);
    record->fields.resize(kept);
    record->cut.resize(kept);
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
