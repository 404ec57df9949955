#include "operations/delete_card.h"

#include <gtest/gtest.h>

#include <string>

#include "operations/operation_run.h"

namespace twk::test {
namespace {

struct DeleteCardTest : ::testing::Test {
  OperationFixture t;
  void File(const std::string& content) { t.disk.AddFile(kDataFilePath, content); }
  std::string Content() const { return t.disk.Content(kDataFilePath); }
};

TEST_F(DeleteCardTest, OnlyCardLeavesAnEmptyFileAndBothNotices) {
  File(CardLine("Visa"));
  t.keyboard.Type("Visa\ry\r");
  EXPECT_FALSE(t.Run(DeleteCard));  // waiting for Enter in the closing box
  EXPECT_EQ(t.Row(2).substr(32, 15), "Record Deletion");
  EXPECT_EQ(t.Row(17).substr(33, 12), "End of File.");
  EXPECT_EQ(t.Row(16).substr(32, 14), "Record Deleted");
  // The closing box stands inside the question box, whose edges stay beside it.
  EXPECT_EQ(t.Row(21).substr(26, 29), "\xBA\xBA Press ENTER to continue \xBA\xBA");
  EXPECT_EQ(t.Row(20).substr(26, 2), "\xC9\xC9");
  EXPECT_EQ(Content(), "");
  EXPECT_TRUE(t.disk.HasFile(kDataFilePath));

  OperationFixture s;
  s.disk.AddFile(kDataFilePath, CardLine("Visa"));
  s.keyboard.Type("Visa\ry\rx\r");
  EXPECT_TRUE(s.Run(DeleteCard));
  EXPECT_TRUE(s.keyboard.keys.empty());
}

TEST_F(DeleteCardTest, QuestionBoxTakesTheTypedAnswer) {
  File(CardLine("Visa"));
  t.keyboard.Type("Visa\rY");
  EXPECT_FALSE(t.Run(DeleteCard));
  EXPECT_EQ(t.Row(21).substr(26, 29), "\xBA Delete this record Y/N: Y \xBA");
  EXPECT_EQ(t.Attr(21, 53), 0x4E);
}

TEST_F(DeleteCardTest, AnswersThatDeleteAndAnswersThatKeep) {
  const struct {
    const char* answer;
    bool deletes;
  } cases[] = {{"y", true},  {"Y", true}, {"  Y  ", true}, {"Yes", false},
               {"n", false}, {"", false}, {"yy", false}};
  for (const auto& c : cases) {
    OperationFixture s;
    const std::string kept = CardLine("Amex") + CardLine("Diners");
    s.disk.AddFile(kDataFilePath, CardLine("Amex") + CardLine("Visa") + CardLine("Diners"));
    s.keyboard.Type(std::string("Visa\r") + c.answer + "\r");
    EXPECT_FALSE(s.Run(DeleteCard));
    const std::string content = s.disk.Content(kDataFilePath);
    EXPECT_EQ(content, c.deletes ? kept : CardLine("Amex") + CardLine("Visa") + CardLine("Diners"))
        << '"' << c.answer << '"';
    EXPECT_EQ(s.Row(16).substr(32, 14) == "Record Deleted", c.deletes) << c.answer;
  }
}

TEST_F(DeleteCardTest, OnlyTheLastAnswerDecidesTheNotice) {
  File(CardLine("Visa", "1") + CardLine("Visa", "2") + CardLine("Amex", "3"));
  t.keyboard.Type("Visa\ry\rn\r");
  EXPECT_FALSE(t.Run(DeleteCard));
  EXPECT_EQ(Content(), CardLine("Visa", "2") + CardLine("Amex", "3"));
  EXPECT_NE(t.Row(16).substr(32, 14), "Record Deleted");
}

TEST_F(DeleteCardTest, DeletingTheLastRecordAndANameThatMatchesNothing) {
  File(CardLine("Amex") + CardLine("Visa"));
  t.keyboard.Type("Visa\ry\r");
  EXPECT_FALSE(t.Run(DeleteCard));
  EXPECT_EQ(Content(), CardLine("Amex"));

  // No match: the records are written back in the written number form.
  OperationFixture s;
  s.disk.AddFile(
      kDataFilePath,
      "\"\",\"1\",\"\",\"\",\"\",\"\",1500.00,0.50\r\n\"Amex\",\"2\",\"\",\"\",\"\",\"\",7,0\r\n");
  s.keyboard.Type("Visa\r");
  EXPECT_FALSE(s.Run(DeleteCard));
  EXPECT_EQ(s.disk.Content(kDataFilePath),
            "\"\",\"1\",\"\",\"\",\"\",\"\",1500,.5\r\n\"Amex\",\"2\",\"\",\"\",\"\",\"\",7,0\r\n");
  EXPECT_EQ(s.Row(17).substr(33, 12), "End of File.");
  EXPECT_EQ(s.Row(12).substr(19, 24), "Enter credit card name: ");
}

TEST_F(DeleteCardTest, EmptyFileIsWrittenBackEmpty) {
  File("");
  t.keyboard.Type("Visa\r\r");
  EXPECT_TRUE(t.Run(DeleteCard));
  EXPECT_EQ(Content(), "");
}

// More than 50 kept records: everything after the 50th is kept byte for byte and never offered.
TEST_F(DeleteCardTest, RecordsAfterThe50thKeptOneStay) {
  std::string head, tail;
  for (int i = 1; i <= 51; ++i) head += CardLine("Card" + std::to_string(i));
  // The tail in a form the writer would not produce, to show it is copied unchanged.
  for (int i = 52; i <= 60; ++i)
    tail += "\"Visa\",\"" + std::to_string(i) + "\",\"\",\"\",\"\",\"\",1500.00,25.0\r\n";
  File(CardLine("Visa", "first") + head + tail);
  t.keyboard.Type("Visa\ry\r");
  EXPECT_FALSE(t.Run(DeleteCard));
  EXPECT_EQ(Content(), head + tail);
  EXPECT_TRUE(t.keyboard.keys.empty());
  EXPECT_EQ(t.disk.OpenFiles(), 0);
}

// Whatever follows the last record read stays, to the file's last byte: after the 50th kept
// record, or after the byte 26 that ended the reads (the byte 26 and what follows it included),
// unless it is end marks only.
TEST_F(DeleteCardTest, BytesAfterTheLastRecordReadAreKept) {
  std::string fifty;
  for (int i = 1; i <= 50; ++i) fifty += CardLine("Card" + std::to_string(i));
  const std::string hidden = "\x1a" + CardLine("Hidden") + "\x1a\x1a";
  const struct {
    std::string before;  // the file
    std::string after;   // after deleting Visa
  } kCases[] = {
      {CardLine("Visa") + CardLine("Amex") + hidden, CardLine("Amex") + hidden},
      {CardLine("Amex") + CardLine("Visa") + hidden, CardLine("Amex") + hidden},
      {CardLine("Visa") + "\x1a", ""},
      {CardLine("Amex") + CardLine("Visa") + "\x1a\x1a\x1a", CardLine("Amex")},
      {CardLine("Visa") + "\x1a\x1a\r\n", "\x1a\x1a\r\n"},
      {hidden, hidden},
      {CardLine("Visa") + fifty + CardLine("Card51") + hidden, fifty + CardLine("Card51") + hidden},
      {fifty + CardLine("Visa") + hidden, fifty + CardLine("Visa") + hidden},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.before.substr(0, 40));
    OperationFixture s;
    s.disk.AddFile(kDataFilePath, c.before);
    s.keyboard.Type("Visa\ry\r\r");
    EXPECT_TRUE(s.Run(DeleteCard));
    EXPECT_EQ(s.disk.Content(kDataFilePath), c.after);
    EXPECT_EQ(s.disk.OpenFiles(), 0);
  }
}

// A device error anywhere in a rewrite that carries records after the 50th: at the prompt the
// old file is whole, and after Enter the whole rewrite is done again and completes.
TEST_F(DeleteCardTest, FailedRewriteWithTheRestIsRetriedWhole) {
  std::string cards;
  for (int i = 1; i <= 150; ++i) cards += CardLine("Card" + std::to_string(i));
  const std::string old = CardLine("Visa") + cards;
  // A clean run's reads and writes, to aim failures at the copy of the rest.
  OperationFixture clean;
  clean.disk.AddFile(kDataFilePath, old);
  clean.keyboard.Type("Visa\ry\r\r");
  ASSERT_TRUE(clean.Run(DeleteCard));
  ASSERT_EQ(clean.disk.Content(kDataFilePath), cards);
  const int reads = clean.disk.Calls(DiskOp::kRead);
  const int writes = clean.disk.Calls(DiskOp::kWrite);

  const struct {
    DiskOp op;
    DiskCondition condition;
    int nth;
    const char* prompt;
  } cases[] = {
      {DiskOp::kRead, DiskCondition::kNotReady, reads - 2, "DISK NOT READY. FIX AND PRESS ENTER."},
      {DiskOp::kWrite, DiskCondition::kDiskFull, writes - 1, "DISK FULL. REPLACE AND PRESS ENTER."},
      {DiskOp::kOpenForRead, DiskCondition::kMediaError, 2, "BAD DISK. REPLACE AND PRESS ENTER."},
      {DiskOp::kOpenForReplace, DiskCondition::kLocked, 1,
       "DISK WRITE PROTECTED. CHANGE AND PRESS ENTER."},
      {DiskOp::kCommit, DiskCondition::kIoError, 1, "BAD DISK. REPLACE AND PRESS ENTER."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    OperationFixture waiting;
    waiting.disk.AddFile(kDataFilePath, old);
    waiting.disk.FailAt(c.op, c.condition, c.nth, 1, 100);
    waiting.keyboard.Type("Visa\ry\r");
    EXPECT_FALSE(waiting.Run(DeleteCard));
    EXPECT_NE(waiting.Row(18).find(c.prompt), std::string::npos) << waiting.Row(18);
    EXPECT_EQ(waiting.disk.Content(kDataFilePath), old);

    OperationFixture retried;
    retried.disk.AddFile(kDataFilePath, old);
    retried.disk.FailAt(c.op, c.condition, c.nth, 1, 100);
    retried.keyboard.Type("Visa\ry\r\r\r");
    EXPECT_TRUE(retried.Run(DeleteCard));
    EXPECT_TRUE(retried.keyboard.keys.empty());
    EXPECT_EQ(retried.disk.Content(kDataFilePath), cards);
    EXPECT_EQ(retried.disk.OpenFiles(), 0);
  }
}

TEST_F(DeleteCardTest, FullTableWithoutADeletionKeepsTheWholeFile) {
  std::string content;
  for (int i = 1; i <= 60; ++i) content += CardLine("Card" + std::to_string(i));
  File(content);
  t.keyboard.Type("Card55\r");
  EXPECT_FALSE(t.Run(DeleteCard));
  EXPECT_EQ(Content(), content);
  EXPECT_EQ(t.Row(5), std::string(80, ' '));
}

// A device error during the rewrite: the old file stays whole until the new one is complete,
// and after the prompt the whole file is written again.
TEST_F(DeleteCardTest, FailedRewriteKeepsTheOldFileAndIsRetried) {
  std::string content;
  for (int i = 1; i <= 20; ++i) content += CardLine("Card" + std::to_string(i));
  File(CardLine("Visa") + content);
  t.disk.FailAt(DiskOp::kWrite, DiskCondition::kDiskFull, 2, 1, 100);
  t.keyboard.Type("Visa\ry\r");
  EXPECT_FALSE(t.Run(DeleteCard));
  EXPECT_NE(t.Row(18).find("DISK FULL. REPLACE AND PRESS ENTER."), std::string::npos) << t.Row(18);
  EXPECT_EQ(Content(), CardLine("Visa") + content);

  OperationFixture s;
  s.disk.AddFile(kDataFilePath, CardLine("Visa") + content);
  s.disk.FailAt(DiskOp::kCommit, DiskCondition::kWriteProtected);
  s.keyboard.Type("Visa\ry\r\r\r");
  EXPECT_TRUE(s.Run(DeleteCard));
  EXPECT_EQ(s.disk.Content(kDataFilePath), content);
  EXPECT_EQ(s.disk.OpenFiles(), 0);
}

}  // namespace
}  // namespace twk::test
