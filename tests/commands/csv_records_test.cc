#include "commands/csv_records.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace twk
