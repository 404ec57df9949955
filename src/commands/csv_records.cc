#include "commands/csv_records.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/text/byte_words.h"

namespace twk {

CsvReader::CsvReader(std::function<std::string_view()> next, std::size_t fields,
                     std::size_t fieldBytes)
    : next_(std::move(next)),
      maxFields_(fields),
      maxFieldBytes_(fieldBytes),
      reserve_(fieldBytes <= kReservedMost ? fieldBytes : 0) {}

bool CsvReader::TakeNextPiece() {
  while (!ended_) {
    const std::string_view piece = next_();
    ended_ = piece.empty();
    at_ = piece.data();
    end_ = at_ + piece.size();
    if (!ended_) return true;
  }
  return false;
}

namespace {

// The bytes that end a run of an unquoted field.
constexpr std::array<bool, 256> kUnquotedStops = [] {
  std::array<bool, 256> stops{};
  for (unsigned char c : {',', '"', '\r', '\n'}) stops[c] = true;
  return stops;
}();
constexpr char kReturn = '\r';

// The first byte from `from` on that ends a run of an unquoted field, or `to`. Sixteen bytes are
// looked at together, as fields are mostly longer than a few bytes.
const char* UnquotedRunEnd(const char* from, const char* to) {
  for (; to - from >= 16; from += 16) {
    const block16::Bytes block = block16::Load(from);
    const std::uint32_t stops = block16::Mask(reinterpret_cast<block16::Bytes>(
        (block == ',') | (block == '"') | (block == '\r') | (block == '\n')));
    if (stops != 0) return from + std::countr_zero(stops);
  }
  while (from != to && !kUnquotedStops[static_cast<unsigned char>(*from)]) ++from;
  return from;
}

}  // namespace

CsvReader::End CsvReader::ReadField(std::string* field) {
  if (!More()) return End::kText;
  if (*at_ == '"') {
    ++at_;
    for (;;) {
      if (!More()) throw CsvFault(row_, "a quoted field never closes");
      const std::size_t left = static_cast<std::size_t>(end_ - at_);
      const auto* quote = static_cast<const char*>(std::memchr(at_, '"', left));
      if (!quote) {
        Add(field, at_, left);
        at_ = end_;
        continue;
      }
      Add(field, at_, static_cast<std::size_t>(quote - at_));
      at_ = quote + 1;
      if (!More() || *at_ != '"') break;
      Add(field, at_, 1);
      ++at_;
    }
    if (!More()) return End::kText;
    switch (*at_++) {
      case ',':
        return End::kComma;
      case '\n':
        return End::kLine;
      case '\r':
        if (More() && *at_ == '\n') {
          ++at_;
          return End::kLine;
        }
        break;
      default:
        break;
    }
    throw CsvFault(row_, "text after the closing quote of a field");
  }
  for (;;) {
    const char* stop = UnquotedRunEnd(at_, end_);
    Add(field, at_, static_cast<std::size_t>(stop - at_));
    at_ = stop;
    if (stop == end_) {
      if (!More()) return End::kText;
      continue;  // the run goes on in the next piece
    }
    switch (*at_++) {
      case ',':
        return End::kComma;
      case '\n':
        return End::kLine;
      case '"':
        throw CsvFault(row_, "a double quote inside a field that does not start with one");
      default:  // '\r'
        if (More() && *at_ == '\n') {
          ++at_;
          return End::kLine;
        }
        // A carriage return not followed by a line feed is the field's own (the piece that
        // held it may be gone).
        Add(field, &kReturn, 1);
        break;
    }
  }
}

bool CsvReader::Next(CsvRecord* record) {
  while (More()) {
    record->row = row_;
    cuts_.clear();
    // Fields are read into those the record held before, and the ones left over go.
    std::size_t count = 0;
    for (End end = End::kComma; end == End::kComma; ++count) {
      std::string* field = nullptr;
      if (count < maxFields_) {
        if (count == record->fields.size()) record->fields.emplace_back();
        field = &record->fields[count];
        field->clear();
        if (field->capacity() < reserve_) field->reserve(reserve_);
      }
      cut_ = false;
      end = ReadField(field);
      if (cut_) cuts_.push_back(count);
    }
    record->count = count;
    const std::size_t kept = std::min(count, maxFields_);
    record->fields.resize(kept);
    record->cut.assign(kept, false);
    for (std::size_t field : cuts_) record->cut[field] = true;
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
