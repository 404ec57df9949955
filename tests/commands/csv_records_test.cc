#include "commands/csv_records.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace twk {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows FieldsOf(std::string_view text) {
  Rows rows;
  for (const CsvRecord& record : ParseCsv(text)) rows.push_back(record.fields);
  return rows;
}

TEST(CsvRecordsTest, ReadsRfc4180Records) {
  EXPECT_EQ(FieldsOf(""), Rows{});
  EXPECT_EQ(FieldsOf("a,b\r\nc,d\r\n"), (Rows{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(FieldsOf("a,b\nc,d"), (Rows{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(FieldsOf("\"x, y\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n"),
            (Rows{{"x, y", "say \"hi\"", "two\r\nlines"}}));
  EXPECT_EQ(FieldsOf(",\r\n\"\",a,"), (Rows{{"", ""}, {"", "a", ""}}));
  EXPECT_EQ(FieldsOf(" a , b \r\n"), (Rows{{" a ", " b "}}));
  EXPECT_EQ(FieldsOf("a\r\n\r\nb\r\n\n"), (Rows{{"a"}, {"b"}}));
}

TEST(CsvRecordsTest, RowsCountRecordsNotLines) {
  const std::vector<CsvRecord> records = ParseCsv("h\r\n\"1\r\n2\"\r\n\r\nlast");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].row, 2);
  EXPECT_EQ(records[2].row, 4);
}

TEST(CsvRecordsTest, FaultsNameTheirRow) {
  const struct {
    const char* text;
    int row;
    const char* reason;
  } kCases[] = {
      {"a\r\nb\"c\r\n", 2, "a double quote inside a field that does not start with one"},
      {"a\r\n\"b\"c\r\n", 2, "text after the closing quote of a field"},
      {"a\r\nb\r\n\"never\r\nends", 3, "a quoted field never closes"},
  };
  for (const auto& c : kCases) {
    try {
      ParseCsv(c.text);
      ADD_FAILURE() << c.text << " was read";
    } catch (const CsvFault& fault) {
      EXPECT_EQ(fault.row, c.row) << c.text;
      EXPECT_STREQ(fault.what(), c.reason);
    }
  }
}

// A text read in pieces of any size gives the records it gives whole: runs of a field cross the
// pieces' edges, a lone CR stays in its field, fields are cut at the limit and past the kept
// number only counted, and one record read into again holds only its own fields.
TEST(CsvRecordsTest, PiecesOfAnySizeGiveTheSameRecords) {
  const std::string text =
      "name,a\rb,\"x, \"\"y\"\"\"\r\n"
      "longer than the limit,\"quoted longer than the limit\",1,2,3,4\r\n"
      "one\n"
      "\"two\r\nlines\",\"\"\r\n";
  const auto read = [&](std::size_t piece) {
    std::size_t at = 0;
    CsvReader reader(
        [&]() -> std::string_view {
          const std::string_view next = std::string_view(text).substr(at, piece);
          at += next.size();
          return next;
        },
        3, 10);
    std::vector<CsvRecord> records;
    for (CsvRecord record; reader.Next(&record);) records.push_back(record);
    return records;
  };
  const std::vector<CsvRecord> whole = read(text.size());
  ASSERT_EQ(whole.size(), 4u);
  EXPECT_EQ(whole[0].fields, (std::vector<std::string>{"name", "a\rb", "x, \"y\""}));
  EXPECT_EQ(whole[1].fields, (std::vector<std::string>{"longer tha", "quoted lon", "1"}));
  EXPECT_EQ(whole[1].cut, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(whole[1].count, 6u);
  EXPECT_EQ(whole[2].fields, (std::vector<std::string>{"one"}));
  EXPECT_EQ(whole[3].fields, (std::vector<std::string>{"two\r\nlines", ""}));
  EXPECT_EQ(whole[3].row, 4);
  for (std::size_t piece : {1, 2, 3, 7}) {
    SCOPED_TRACE(piece);
    const std::vector<CsvRecord> records = read(piece);
    ASSERT_EQ(records.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(records[i].fields, whole[i].fields);
      EXPECT_EQ(records[i].cut, whole[i].cut);
      EXPECT_EQ(records[i].count, whole[i].count);
      EXPECT_EQ(records[i].row, whole[i].row);
    }
  }
}

// What a reader with small limits makes of `pieces` one after another, each in the storage of
// the one before, as a file's blocks come: each record's row, field count and kept fields (a cut
// one marked), or the fault that stopped it.
std::string ReadInPieces(const std::vector<std::string_view>& pieces) {
  std::size_t given = 0;
  std::string block;
  CsvReader reader(
      [&]() -> std::string_view {
        block.assign(given < pieces.size() ? pieces[given++] : "");
        return block;
      },
      3, 4);
  std::string read;
  try {
    for (CsvRecord record; reader.Next(&record);) {
      read += std::to_string(record.row) + "/" + std::to_string(record.count) + ":";
      for (std::size_t i = 0; i < record.fields.size(); ++i) {
        read += "[" + record.fields[i] + (record.cut[i] ? "]+" : "]");
      }
      read += "\n";
    }
  } catch (const CsvFault& fault) {
    read += "fault " + std::to_string(fault.row) + ": " + fault.what();
  }
  return read;
}

// Every byte that decides how a field goes on (a CR, a quote, a line end, a comma) read at the
// very end of a piece, or as a piece of its own, gives what the whole text gives.
TEST(CsvRecordsTest, TextCutAnywhereIntoPiecesReadsAsWhole) {
  const std::string_view kTexts[] = {
      "a\r\r\nb\rc\r",
      "\"q\"\"\"\"\",\"\"\r\n\"x\r\ny\",\"\"\"\"\n",
      "\"abcdef\"\"gh\",longer,x,y,z\r\n\r\n,\r\n\"\"\n\"\"\"\"",
      "a,\"b\r\nc\",d,e,\"f\"\r\ng,h,",
      "x\r\n\"closed\"\r",
      "x\r\n\"closed\"\rmore",
      "x\r\n\"open\"\"",
      "x\r\nab\"c",
      "\"ab\"c,d",
      "0123456789abcdefghij,\"0123456789abcdefghij\"\"x\",0123456789abcdef\rghij\r\nk",
  };
  for (std::string_view text : kTexts) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    const std::string whole = ReadInPieces({text});
    for (std::size_t i = 1; i < text.size(); ++i) {
      EXPECT_EQ(ReadInPieces({text.substr(0, i), text.substr(i)}), whole) << "cut at " << i;
      for (std::size_t j = i + 1; j < text.size(); ++j) {
        EXPECT_EQ(ReadInPieces({text.substr(0, i), text.substr(i, j - i), text.substr(j)}), whole)
            << "cut at " << i << " and " << j;
      }
    }
  }
}

}  // namespace
}  // namespace twk
