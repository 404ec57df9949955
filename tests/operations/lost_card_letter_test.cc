/*
 * Drives LostCardLetter from the first sender prompt to the end of the card file and compares what
 * reaches printer 1 with a letter built by hand. The keys follow the operation's order: five
 * sender lines, the printer number, an Enter for each of two boxes, then for each card an answer
 * and, unless it skips the card, the kind of loss. A Run that returns false stopped for lack of
 * keys, which lets a test look at the screen in the middle of the dialogue.
 */
#include "operations/lost_card_letter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "operations/operation_run.h"

namespace twk::test {
namespace {

// The sender lines typed at the five prompts, the printer number and the two Enters of the
// printer and disk boxes.
const char kSenderKeys[] =
    "Jo Bloggs\r12 Elm Street\rSpringfield\rIL 62701\rMay 1 1990\r"
    "1\r\r\r";

// A line of the letter: `text` starting in printer column `column` (from 1).
std::string At(int column, const std::string& text) {
  // The column must be at least 1: with 0 the count of blanks would be -1, which turns into a huge
  // unsigned length. Column 5 gives 4 blanks.
  return std::string(column - 1, ' ') + text + "\r\n";
}

// The sender's lines and the closing end in column 74, so each starts at 75 minus its length: "12
// Elm Street" has 13 characters and starts at 62. The card's own lines start at 5. lossKind is the
// answer typed for the card, printed as it was typed.
std::string ExpectedLetter(const std::string& lossKind) {
  const std::string empty = "\r\n";
  std::string letter = empty;
  letter += At(62, "12 Elm Street");
  letter += At(55, "Springfield IL 62701");  // 11 and 8 characters end in column 74
  letter += At(65, "May 1 1990");
  letter += At(5, "Visa");
  // Nothing typed contains this box number or the account number below; they come from the card's
  // record, which CardLine fills in when given just a name.
  letter += At(5, "PO Box 7");
  letter += At(5, "Springfield IL 62701");
  letter += empty;
  letter += At(5, "RE: Account # 1234");
  letter += empty;
  letter += At(5, "Dear Sir:");
  letter += empty;
  letter += At(10, "In regard to the above account, I am reporting that my card was");
  letter += empty;
  letter += At(5, lossKind + " on or about the above date.");
  letter += empty + empty;
  letter += At(10, "Please take any necessary action to insure that there is no");
  letter += empty;
  letter += At(5, "unauthorized use of this card, and please issue a replacement as");
  letter += empty;
  letter += At(5, "soon as possible.");
  letter += empty + empty;
  letter += At(10, "Please contact me if additional information is needed.");
  letter += empty + empty + empty + empty;
  letter += At(59, "Sincerely yours,");
  letter += empty + empty;
  letter += At(66, "Jo Bloggs");
  letter += "\f\r\n";
  return letter;
}

struct LetterTest : ::testing::Test {
  OperationFixture t;
  void File(const std::string& content) { t.disk.AddFile(kDataFilePath, content); }
};

TEST_F(LetterTest, PrintsTheLetterBytesExactly) {
  File(CardLine("Visa"));
  t.keyboard.Type(std::string(kSenderKeys) + "y\rlost\r");
  EXPECT_TRUE(t.Run(LostCardLetter));
  EXPECT_EQ(t.printers.Output(1), ExpectedLetter("lost"));
  EXPECT_EQ(t.printers.JobsStarted(1), 1);
  EXPECT_EQ(t.printers.JobsFinished(1), 1);
  EXPECT_EQ(t.disk.OpenFiles(), 0);
}

TEST_F(LetterTest, SenderPromptsAndCardQuestion) {
  File(CardLine("Visa"));
  t.keyboard.Type("Jo\r");
  EXPECT_FALSE(t.Run(LostCardLetter));
  EXPECT_EQ(t.Row(2).substr(30, 17), "Print Form Letter");
  EXPECT_EQ(t.Row(8).substr(19, 13), "Your name: Jo");
  EXPECT_EQ(t.Row(10).substr(19, 23), "Street or post office: ");

  OperationFixture s;
  s.disk.AddFile(kDataFilePath, CardLine("Visa"));
  s.keyboard.Type(kSenderKeys);
  EXPECT_FALSE(s.Run(LostCardLetter));
  EXPECT_EQ(s.Row(5).substr(0, 10), "Name: Visa");
  EXPECT_EQ(s.Row(21).substr(22, 39), "\xBA Print letter for this Record Y/N:   \xBA");
  EXPECT_EQ(s.screen.frame().cursorRow, 21);
  EXPECT_EQ(s.screen.frame().cursorCol, 59);

  OperationFixture u;
  u.disk.AddFile(kDataFilePath, CardLine("Visa"));
  // A bare Enter counts as yes, so the question about the loss comes next.
  u.keyboard.Type(std::string(kSenderKeys) + "\r");
  EXPECT_FALSE(u.Run(LostCardLetter));
  EXPECT_EQ(u.Row(12).substr(14, 28), "Was card lost or distroyed: ");
}

// An empty date is Tab 75 alone: a line of 74 blanks.
TEST_F(LetterTest, EmptyDateGivesALineOfBlanks) {
  File(CardLine("Visa"));
  t.keyboard.Type("Jo\rSt\rCity\rZip\r\r1\r\r\ry\rlost\r");
  EXPECT_TRUE(t.Run(LostCardLetter));
  const std::string& out = t.printers.Output(1);
  const std::size_t line4 = out.find("\r\n", out.find("City Zip")) + 2;
  EXPECT_EQ(out.substr(line4, 76), std::string(74, ' ') + "\r\n");
}

TEST_F(LetterTest, AnswersStartingWithNSkip) {
  const struct {
    const char* answer;
    bool prints;
  } cases[] = {{"n", false}, {"No", false}, {"nope", false}, {"", true},
               {"y", true},  {"x", true},   {" n", false}};
  // The blank before n is ignored, and N works like n. The kind of loss is typed only where a
  // letter is expected, as a skipped card asks no further question.
  for (const auto& c : cases) {
    OperationFixture s;
    s.disk.AddFile(kDataFilePath, CardLine("Visa"));
    s.keyboard.Type(std::string(kSenderKeys) + c.answer + "\r" + (c.prints ? "lost\r" : ""));
    EXPECT_TRUE(s.Run(LostCardLetter)) << c.answer;
    EXPECT_EQ(s.printers.JobsStarted(1), c.prints ? 1 : 0) << '"' << c.answer << '"';
  }
}

TEST_F(LetterTest, EachLetterIsOneJobEndedByAFormFeed) {
  File(CardLine("Visa") + CardLine("Amex") + CardLine("Diners") + CardLine("Gold"));
  // Visa prints as lost, Amex is skipped by n, Diners prints as destroyed, and Gold gets a bare
  // Enter, which also means yes, then stolen: three letters from four cards.
  t.keyboard.Type(std::string(kSenderKeys) + "y\rlost\rn\ry\rdestroyed\r\rstolen\r");
  EXPECT_TRUE(t.Run(LostCardLetter));
  const std::string& out = t.printers.Output(1);
  EXPECT_EQ(t.printers.JobsStarted(1), 3);
  EXPECT_EQ(t.printers.JobsFinished(1), 3);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 3);
  EXPECT_NE(out.find("    destroyed on or about"), std::string::npos);
  EXPECT_EQ(out.find("Amex"), std::string::npos);
}

TEST_F(LetterTest, EndOfFileNoticeAndPause) {
  File(CardLine("Visa"));
  t.keyboard.Type(std::string(kSenderKeys) + "n\r");
  const auto before = t.keyboard.now;
  EXPECT_TRUE(t.Run(LostCardLetter));
  EXPECT_GE(t.keyboard.now - before, std::chrono::milliseconds(300));
  EXPECT_EQ(t.Shown(18).substr(34, 12), "End of file ");
  EXPECT_EQ(t.ShownAttr(18, 35), 0x0E);
}

TEST_F(LetterTest, OnlyTheFirst50CardsAreOffered) {
  std::string content;
  for (int i = 1; i <= 60; ++i) content += CardLine("Card" + std::to_string(i));
  File(content);
  std::string keys = kSenderKeys;
  // Exactly 50 answers are typed, so a question for a 51st card would leave Run waiting and
  // returning false.
  for (int i = 1; i <= 50; ++i) keys += "n\r";
  t.keyboard.Type(keys);
  EXPECT_TRUE(t.Run(LostCardLetter));
  EXPECT_EQ(t.Shown(5).substr(0, 12), "Name: Card50");
}

TEST_F(LetterTest, TrailingNameWithoutARecordIsNotShown) {
  File(CardLine("Visa") + "\"Half\"");
  // One answer is enough for Run to end, so the unfinished record raises no question.
  t.keyboard.Type(std::string(kSenderKeys) + "n\r");
  EXPECT_TRUE(t.Run(LostCardLetter));
  EXPECT_EQ(t.Shown(5).substr(0, 10), "Name: Visa");
}

// The printer goes off in the middle of a line: the prompt appears at row 15, column 1, and
// after Enter the failed line is printed again from its start, laid out as the first time.
TEST_F(LetterTest, PrinterFailureReprintsTheFailedLine) {
  File(CardLine("Visa"));
  const std::string full = ExpectedLetter("lost");
  // Three characters into the text, so the line's four blanks and "Dea" have gone out when the
  // printer fails.
  const std::size_t failAt = full.find("Dear Sir:") + 3;
  t.printers.FailSend(1, PrinterCondition::kNotReady, static_cast<int>(failAt));
  t.keyboard.Type(std::string(kSenderKeys) + "y\rlost\r");
  EXPECT_FALSE(t.Run(LostCardLetter));
  EXPECT_EQ(t.Row(15).substr(0, 38), "DEVICE NOT READY. FIX AND PRESS ENTER.");

  OperationFixture s;
  s.disk.AddFile(kDataFilePath, CardLine("Visa"));
  s.printers.FailSend(1, PrinterCondition::kNotReady, static_cast<int>(failAt));
  // The last Enter answers the failure prompt.
  s.keyboard.Type(std::string(kSenderKeys) + "y\rlost\r\r");
  EXPECT_TRUE(s.Run(LostCardLetter));
  const std::size_t lineStart = full.rfind("\r\n", failAt) + 2;
  // What reached the printer stays; the retried line's Tab counts from the column where the
  // failed attempt began, so it does not end the line first.
  EXPECT_EQ(s.printers.Output(1), full.substr(0, failAt) + full.substr(lineStart));
}

}  // namespace
}  // namespace twk::test
