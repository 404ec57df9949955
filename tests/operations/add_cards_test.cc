#include "operations/add_cards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operations/card_list.h"
#include "operations/data_file_encoding.h"
#include "operations/find_card.h"
#include "operations/operation_run.h"
#include "support/session_fixture.h"

namespace twk {
namespace {

using test::kDataFilePath;

// The eight replies of one card, in form order, each ended by Enter.
std::string Replies(const std::vector<std::string>& fields) {
  std::string keys;
  for (const std::string& field : fields) keys += field + "\r";
  return keys;
}

const std::string kOldLine = "\"Old\",\"1\",\"2\",\"3\",\"4\",\"5\",6,7\r\n";

struct AddCardsTest : ::testing::Test {
  test::SessionFixture f;
};

TEST_F(AddCardsTest, FormRowsForTheFirstEntry) {
  f.keyboard.Type(Replies({"Visa", "4111", "1/84", "Box 1", "Reno NV", "555", "1500", "25"}));
  ASSERT_FALSE(f.Run(AddCards));  // waiting at the confirmation
  EXPECT_NE(std::string::npos, f.Row(2).find("Type END to exit"));
  EXPECT_EQ(35, static_cast<int>(f.Row(2).find("Type END to exit")) + 1);
  const struct {
    int row;
    std::string text;
  } kRows[] = {{4, "Entry # : 1"},
               {6, "Name of credit card: Visa"},
               {8, "Account number: 4111"},
               {10, "Expiration date (EX. 1/84): 1/84"},
               {12, "Company P.O. or street address: Box 1"},
               {14, "City State and Zip code (Do not use COMMA): Reno NV"},
               {16, "Telephone number: 555"},
               {18, "Credit line: 1500"},
               {20, "Credit card annual fee: 25"},
               {22, "Is data correct (Y/N)"}};
  for (const auto& r : kRows) {
    EXPECT_EQ(r.text, f.Cells(r.row, 1, static_cast<int>(r.text.size()))) << r.row;
    EXPECT_EQ(std::string(80 - r.text.size(), ' '), f.Row(r.row).substr(r.text.size()));
  }
  for (int row : {5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 24})
    EXPECT_EQ(std::string(80, ' '), f.Row(row)) << row;
  EXPECT_EQ(4, f.screen.top());
  EXPECT_EQ(24, f.screen.bottom());
}

TEST_F(AddCardsTest, ConfirmedCardsAreAppendedInTypingOrder) {
  f.disk.AddFile(kDataFilePath, kOldLine);
  // Left by an earlier operation beyond the slot that ends the entry: never saved.
  f.session.cards[4].cardName = "Stale";
  f.keyboard.Type(
      Replies({"\"Gold, Card\"", "12", "1/84", "Box 1", "Reno NV", "555", "1500", "25.50"}) + "y");
  f.keyboard.Type(Replies({"Visa", "4111", "2/85", "Main St", "Troy NY", "", "500", ""}) + "Y");
  f.keyboard.Type("end\r\r");
  ASSERT_TRUE(f.Run(AddCards));
  EXPECT_EQ(kOldLine +
                "\"Gold, Card\",\"12\",\"1/84\",\"Box 1\",\"Reno NV\",\"555\",1500,25.5\r\n"
                "\"Visa\",\"4111\",\"2/85\",\"Main St\",\"Troy NY\",\"\",500,0\r\n",
            f.disk.Content(kDataFilePath));
  EXPECT_TRUE(f.errors.empty());
  EXPECT_EQ("end", f.session.cards[3].cardName);
  EXPECT_EQ(1, f.screen.top());
  EXPECT_EQ(25, f.screen.bottom());
}

TEST_F(AddCardsTest, LongRepliesScrollTheFormBelowTheHeader) {
  f.keyboard.Type(std::string(200, 'N') + "\r");
  f.keyboard.Type(Replies({std::string(160, 'A'), "1/84", "Box", "Town", "555", "1", "2"}));
  ASSERT_FALSE(f.Run(AddCards));
  EXPECT_NE(std::string::npos, f.Row(2).find("Type END to exit"));
  EXPECT_EQ('\xC8', f.Row(3)[0]);
  // The form has grown by four rows and scrolled by three inside rows 4 to 24: the name's
  // first row has gone under the header.
  EXPECT_EQ(std::string(80, 'N'), f.Row(4));
  EXPECT_EQ(std::string(61, 'N') + std::string(19, ' '), f.Row(5));
  EXPECT_EQ(std::string(80, ' '), f.Row(6));
  EXPECT_EQ("Account number: " + std::string(64, 'A'), f.Row(7));
  EXPECT_EQ("Is data correct (Y/N)", f.Cells(23, 1, 21));
  EXPECT_EQ(std::string(80, ' '), f.Row(24));
}

TEST_F(AddCardsTest, RefusedCardIsTypedAgainUnderTheSameEntryNumber) {
  f.keyboard.Type(Replies({"First", "1", "1", "1", "1", "1", "1", "1"}) + "y");
  f.keyboard.Type(Replies({"Wrong", "2", "2", "2", "2", "2", "2", "2"}) + "n");
  f.keyboard.Type("Right\r");
  ASSERT_FALSE(f.Run(AddCards));
  EXPECT_EQ("Entry # : 2", f.Cells(4, 1, 11));
  EXPECT_EQ("Name of credit card: Right", f.Cells(6, 1, 26));
  EXPECT_EQ("Account number: " + std::string(64, ' '), f.Row(8));
}

TEST_F(AddCardsTest, OnlyConfirmedEntriesAreSaved) {
  // "n", Esc and Enter refuse; the slot is overwritten by the retyped card.
  for (const char* refusal : {"n", "\x1b", "\r"})
    f.keyboard.Type(Replies({"Wrong", "2", "2", "2", "2", "2", "2", "2"}) + refusal);
  f.keyboard.Type(Replies({"Right", "1", "1", "1", "1", "1", "1", "1"}) + "y");
  f.keyboard.Type("END\r\r");
  ASSERT_TRUE(f.Run(AddCards));
  EXPECT_EQ("\"Right\",\"1\",\"1\",\"1\",\"1\",\"1\",1,1\r\n", f.disk.Content(kDataFilePath));
}

TEST_F(AddCardsTest, EndAtOnceCreatesAnEmptyFileAfterTheDiskPrompt) {
  f.keyboard.Type("END\r");
  ASSERT_FALSE(f.Run(AddCards));  // waiting at the disk prompt, drawn over the form
  EXPECT_EQ("\xBA Insert data disk - press enter  \xBA", f.Cells(16, 23, 57));
  EXPECT_EQ(0x0E, f.Attr(16, 24));
  EXPECT_EQ("Name of credit card: END", f.Cells(6, 1, 24));
  EXPECT_FALSE(f.disk.HasFile(kDataFilePath));
  // The operation starts afresh; END at once again.
  f.keyboard.Type("END\r\r");
  ASSERT_TRUE(f.Run(AddCards));
  EXPECT_TRUE(f.disk.HasFile(kDataFilePath));
  EXPECT_EQ("", f.disk.Content(kDataFilePath));
}

TEST_F(AddCardsTest, NamesThatOnlyResembleTheEndMarkAreCards) {
  for (const char* name : {"End", "eND", "END X"})
    f.keyboard.Type(Replies({name, "", "", "", "", "", "", ""}) + "y");
  f.keyboard.Type("end\r\r");
  ASSERT_TRUE(f.Run(AddCards));
  EXPECT_EQ(
      "\"End\",\"\",\"\",\"\",\"\",\"\",0,0\r\n"
      "\"eND\",\"\",\"\",\"\",\"\",\"\",0,0\r\n"
      "\"END X\",\"\",\"\",\"\",\"\",\"\",0,0\r\n",
      f.disk.Content(kDataFilePath));
}

TEST_F(AddCardsTest, TextHoldingADoubleQuoteIsAskedAgain) {
  f.keyboard.Type("Ab\"c\r");
  ASSERT_FALSE(f.Run(AddCards));
  EXPECT_EQ("Redo from start", f.Cells(8, 1, 15));
  EXPECT_EQ("Name of credit card: ", f.Cells(9, 1, 21));
}

// Every code a reply can hold is either refused at each of the six text prompts or comes back
// from TWK.DAT exactly as typed (Find matches the name and shows every text, the list shows
// its columns), and survives an encode and decode with any seed.
TEST(AddCardsTextTest, EveryTypeableCodeComesBackOrIsRefused) {
  std::vector<int> codes = {1, 4, 15, 16, 17, 19};
  for (int code = 22; code <= 26; ++code) codes.push_back(code);
  for (int code = 32; code <= 255; ++code) codes.push_back(code);
  std::vector<int> refused;
  for (const int code : codes) {
    SCOPED_TRACE(code);
    const std::string text = "a" + std::string(1, static_cast<char>(code)) + "b";
    // Typed in quotes, so that a comma is part of the value; a quote can only be typed bare.
    const std::string reply = code == '"' ? text : "\"" + text + "\"";
    test::SessionFixture probe;
    probe.keyboard.Type(reply + "\r");
    ASSERT_FALSE(probe.Run(AddCards));
    if (probe.Cells(8, 1, 15) == "Redo from start") {
      refused.push_back(code);
      for (int field = 1; field < 6; ++field) {
        test::SessionFixture f;
        f.keyboard.Type(Replies(std::vector<std::string>(field, "ok")) + reply + "\r");
        ASSERT_FALSE(f.Run(AddCards));
        EXPECT_EQ("Redo from start", f.Cells(8 + 2 * field, 1, 15)) << field;
      }
      continue;
    }
    test::OperationFixture f;  // a read that fails ends in the report, never a retried loop
    f.keyboard.Type(Replies({reply, reply, reply, reply, reply, reply, "1", "2"}) + "yEND\r\r");
    ASSERT_TRUE(f.Run(AddCards));
    f.keyboard.Type(reply + "\r");
    ASSERT_FALSE(f.Run(FindCard));  // at the question under the matching card
    EXPECT_EQ("Name: " + text, f.Cells(5, 1, 9));
    EXPECT_EQ("Account #: " + text, f.Cells(7, 1, 14));
    EXPECT_EQ("Expiration Date: " + text, f.Cells(9, 52, 71));
    for (const int row : {11, 12, 13, 15})
      EXPECT_NE(std::string::npos, f.Row(row).find(text)) << row;
    test::OperationFixture list;
    list.disk.AddFile(test::kDataFilePath, f.disk.Content(test::kDataFilePath));
    list.keyboard.Type("s\r");
    ASSERT_FALSE(list.Run(CardList));  // at the closing box
    EXPECT_EQ(text, list.Cells(6, 1, 3));
    EXPECT_EQ(text, list.Cells(6, 28, 30));
    EXPECT_EQ(text, list.Cells(6, 53, 55));
    for (int seed = 1; seed <= 254; ++seed) {
      if (seed == 13) continue;
      EXPECT_EQ(code, DecodeByte(EncodeByte(static_cast<std::uint8_t>(code), seed), seed)) << seed;
    }
  }
  EXPECT_EQ((std::vector<int>{26, 34, 255}), refused);
}

TEST_F(AddCardsTest, QuotedValueWithoutInnerQuoteIsSaved) {
  f.keyboard.Type("Ab\"c\r\"Ab\"\r" + Replies({"x\"y", "1", "1", "1", "1", "1", "1", "1"}) + "y" +
                  "END\r\r");
  ASSERT_TRUE(f.Run(AddCards));
  EXPECT_EQ("\"Ab\",\"1\",\"1\",\"1\",\"1\",\"1\",1,1\r\n", f.disk.Content(kDataFilePath));
}

TEST_F(AddCardsTest, FiftyConfirmedCardsAreSavedWithoutEnd) {
  std::string expected;
  for (int i = 1; i <= MaxCards; ++i) {
    std::string n = std::to_string(i);
    f.keyboard.Type(Replies({"Card " + n, n, "", "", "", "", n, ""}) + "y");
    expected += "\"Card " + n + "\",\"" + n + "\",\"\",\"\",\"\",\"\"," + n + ",0\r\n";
  }
  f.keyboard.Type("\r");
  ASSERT_TRUE(f.Run(AddCards));
  EXPECT_EQ(expected, f.disk.Content(kDataFilePath));
  EXPECT_EQ(1, f.screen.top());
  EXPECT_EQ(25, f.screen.bottom());
}

// A device error anywhere in the save: the file keeps its old content while the prompt is up,
// and after Enter every typed card is saved exactly once.
TEST_F(AddCardsTest, FailedSaveIsRetriedWholeAndLosesNothing) {
  const struct {
    test::DiskOp op;
    DiskCondition condition;
    int code;
    int nth;
  } kFailures[] = {
      {test::DiskOp::kOpenForAppend, DiskCondition::kWriteProtected, 70, 1},
      {test::DiskOp::kOpenForAppend, DiskCondition::kNotReady, 71, 1},
      {test::DiskOp::kWrite, DiskCondition::kDiskFull, 61, 1},
      {test::DiskOp::kWrite, DiskCondition::kIoError, 57, 2},
      {test::DiskOp::kCommit, DiskCondition::kDiskFull, 61, 1},
  };
  for (const auto& failure : kFailures) {
    test::SessionFixture g;
    g.disk.AddFile(kDataFilePath, kOldLine);
    std::string expected = kOldLine;
    // Enough cards to fill more than one 512-byte buffer.
    for (int i = 1; i <= 6; ++i) {
      std::string n = std::to_string(i);
      std::string address(100, static_cast<char>('a' + i));
      g.keyboard.Type(Replies({"Card " + n, n, "", address, "", "", n, ""}) + "y");
      expected +=
          "\"Card " + n + "\",\"" + n + "\",\"\",\"" + address + "\",\"\",\"\"," + n + ",0\r\n";
    }
    g.keyboard.Type("END\r\r");
    std::vector<std::string> contentAtPrompt;
    g.onError = [&] { contentAtPrompt.push_back(g.disk.Content(kDataFilePath)); };
    g.disk.FailAt(failure.op, failure.condition, failure.nth);
    AddCards(g.session);
    EXPECT_EQ(std::vector<int>{failure.code}, g.errors) << failure.code;
    EXPECT_EQ(std::vector<std::string>{kOldLine}, contentAtPrompt) << failure.code;
    EXPECT_EQ(expected, g.disk.Content(kDataFilePath)) << failure.code;
    EXPECT_EQ(0, g.disk.OpenFiles());
  }
}

}  // namespace
}  // namespace twk
