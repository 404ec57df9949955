/*
 * Tests how cards are written to and read from TWK.DAT through the channels, on the fixture's
 * disk. Append and ReadAll make whole passes, each opening the file, handling the cards one by one
 * and closing the channels, and the tests compare either the bytes on the disk or the cards read
 * back. Errors come from injected disk failures and from absent or short files. With a handler
 * set, the failed operation is tried again after it returns; without one, the failure ends the
 * program.
 */
#include "records/data_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_end.h"
#include "support/session_fixture.h"

namespace twk {
namespace {

using test::kDataFilePath;

CardRecord Card(std::string name, std::string account, std::string date, std::string address,
                std::string city, std::string phone, float line, float fee) {
  // The values are assigned by position, so their order must stay that of the fields in
  // CardRecord. Six of them are strings, and the compiler would not notice two of those changing
  // places.
  return CardRecord{name, account, date, address, city, phone, line, fee};
}

// Compares field by field so that a failure names the field that differs. The amounts are compared
// exactly, which means they must survive the trip through text without rounding.
void ExpectSameCard(const CardRecord& want, const CardRecord& got) {
  EXPECT_EQ(want.cardName, got.cardName);
  EXPECT_EQ(want.accountNumber, got.accountNumber);
  EXPECT_EQ(want.expirationDate, got.expirationDate);
  EXPECT_EQ(want.companyAddress, got.companyAddress);
  EXPECT_EQ(want.cityStateZip, got.cityStateZip);
  EXPECT_EQ(want.telephone, got.telephone);
  EXPECT_EQ(want.creditLine, got.creditLine);
  EXPECT_EQ(want.annualFee, got.annualFee);
}

struct DataFileTest : ::testing::Test {
  test::SessionFixture f;

  // An empty list still opens and closes the file, which is how a test gets a file that exists but
  // holds no card.
  void Append(const std::vector<CardRecord>& cards) {
    OpenDataFile(f.channels, f.trap, f.session.dataPath, OpenMode::kAppend);
    for (const CardRecord& card : cards) WriteCard(f.channels, f.trap, card);
    f.channels.CloseAllChannels();
  }
  // Reads the whole file as a reading pass does: end test after opening and after each card.
  std::vector<CardRecord> ReadAll() {
    std::vector<CardRecord> cards;
    OpenDataFile(f.channels, f.trap, f.session.dataPath, OpenMode::kInput);
    // The limit is tested first, so the loop ends after MaxCards cards even if the end of the file
    // is never reported.
    while (cards.size() < MaxCards && !AtEndOfDataFile(f.channels, f.trap)) {
      // The card is read straight into the new last element. The vector does not grow during the
      // read, so the reference stays valid even when the read is retried.
      cards.emplace_back();
      ReadCard(f.channels, f.trap, cards.back());
    }
    f.channels.CloseAllChannels();
    return cards;
  }
};

TEST_F(DataFileTest, NameIsDataPathThenTwkDat) {
  EXPECT_EQ("A:TWK.DAT", DataFileName("A:"));
  EXPECT_EQ("C:\\CARDS\\TWK.DAT", DataFileName("C:\\CARDS\\"));
  EXPECT_EQ("C:\\CARDSTWK.DAT", DataFileName("C:\\CARDS"));  // no separator is added
}

TEST_F(DataFileTest, ADirectoryTypedWithoutItsSeparatorIsThatDirectory) {
  f.disk.AddDirectory("/A/cards");
  f.disk.AddDirectory("/A/old");
  f.disk.AddFile("/A/OLDTWK.DAT", "");
  f.disk.AddFile("/A/notes", "");
  f.disk.AddDirectory("/A/Documents");
  const struct {
    const char* typed;
    const char* meant;
  } kCases[] = {
      {"A:\\CARDS", "A:\\CARDS\\"},
      {"A:/cards", "A:/cards/"},
      {"a:\\Cards", "a:\\Cards\\"},  // names match whatever their case
      {"A:\\documents", "A:\\documents\\"},
      {"A:\\CARDS\\", "A:\\CARDS\\"},
      {"A:/cards/", "A:/cards/"},
      {"A:", "A:"},
      {"A:\\OLD", "A:\\OLD"},      // an existing OLDTWK.DAT wins
      {"A:\\NOTES", "A:\\NOTES"},  // a file, not a directory
      {"A:\\NEW", "A:\\NEW"},      // nothing there
      {"B:\\CARDS", "B:\\CARDS"},  // no such drive
      {"A:\\CA*", "A:\\CA*"},      // a bad name
      {"LPT1:", "LPT1:"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    // The separator added is the kind already typed, a backslash after A:\CARDS and a slash after
    // A:/cards, and the letters keep the case they were typed in.
    EXPECT_EQ(c.meant, DataPathMeant(f.channels, c.typed)) << c.typed;
  }
}

TEST_F(DataFileTest, RecordLinesAreAppendedAfterTheOldContent) {
  f.disk.AddFile(kDataFilePath, "\"Old\",\"1\",\"2\",\"3\",\"4\",\"5\",6,7\r\n");
  // The comma inside the name shows why texts are written in quotes. The fee 0.5 goes out as .5,
  // without its leading zero.
  Append({Card("Gold, Card", "1234 5678", "1/84", "P.O. Box 7", "Reno NV 89501", "555-1234", 1500,
               0.5f),
          Card("", "", "", "", "", "", 0, 0)});
  EXPECT_EQ(
      "\"Old\",\"1\",\"2\",\"3\",\"4\",\"5\",6,7\r\n"
      "\"Gold, Card\",\"1234 5678\",\"1/84\",\"P.O. Box 7\",\"Reno NV 89501\",\"555-1234\","
      "1500,.5\r\n"
      "\"\",\"\",\"\",\"\",\"\",\"\",0,0\r\n",
      f.disk.Content(kDataFilePath));
  EXPECT_TRUE(f.errors.empty());
}

TEST_F(DataFileTest, CardsReadBackAsWrittenAndTheEndIsSeenAfterTheLast) {
  // These cards hold what a text format loses most easily: commas, blanks at both ends, empty
  // texts, and an amount with seven significant digits, 123456.8, which must compare equal after
  // reading.
  const std::vector<CardRecord> cards = {
      Card("Gold, Card", "12,34", "1/84", "  Box 7  ", "Reno NV", "555", 1500, 0.5f),
      Card("", "", "", "", "", "", 0, 0),
      Card("Visa", "9", "12/99", "Main St", "X", "1-800", 123456.8f, 25.5f),
  };
  Append(cards);
  std::vector<CardRecord> read = ReadAll();
  ASSERT_EQ(cards.size(), read.size());
  for (std::size_t i = 0; i < cards.size(); ++i) ExpectSameCard(cards[i], read[i]);
}

TEST_F(DataFileTest, EmptyFileHoldsNoCard) {
  Append({});
  EXPECT_TRUE(f.disk.HasFile(kDataFilePath));
  EXPECT_EQ("", f.disk.Content(kDataFilePath));
  EXPECT_TRUE(ReadAll().empty());
}

TEST_F(DataFileTest, MissingFileIsReportedUntilItExists) {
  int attempts = 0;
  // The first call leaves the file absent, so the open fails again; the second call creates it and
  // the third attempt succeeds. That gives two errors and one card.
  f.onError = [&] {
    if (++attempts == 2) f.disk.AddFile(kDataFilePath, "\"A\",\"\",\"\",\"\",\"\",\"\",1,2\r\n");
  };
  std::vector<CardRecord> read = ReadAll();
  EXPECT_EQ((std::vector<int>{53, 53}), f.errors);
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ("A", read[0].cardName);
}

TEST_F(DataFileTest, RetriedReadStartsAgainAtTheRecordItWasReading) {
  // Long records, so that a buffer refill falls in the middle of the second one.
  std::vector<CardRecord> cards;
  // Each record takes 349 bytes with its quotes, commas and line end, so a block of more than 349
  // and fewer than 698 bytes ends inside the second record.
  for (int i = 1; i <= 4; ++i) {
    std::string n = std::to_string(i);
    cards.push_back(Card("Card " + n, std::string(150, 'a') + n, n + "/84",
                         std::string(150, 'b') + n, "City " + n, "555-" + n, 1000.0f * i,
                         static_cast<float>(i)));
  }
  Append(cards);
  // The second block read fails once, after the channel has taken items from the first.
  f.disk.FailAt(test::DiskOp::kRead, DiskCondition::kIoError, 2);
  std::vector<CardRecord> read = ReadAll();
  EXPECT_EQ((std::vector<int>{57}), f.errors);
  // Equal counts and equal cards show that the items taken before the failure were read again from
  // the start of the record. If the retry went on from where it stopped, the later fields would
  // shift.
  ASSERT_EQ(cards.size(), read.size());
  for (std::size_t i = 0; i < cards.size(); ++i) ExpectSameCard(cards[i], read[i]);
}

TEST_F(DataFileTest, NameAloneThenTheRestOfTheRecord) {
  Append({Card("One", "1", "1/84", "a", "b", "c", 10, 1),
          Card("Two", "2", "2/84", "d", "e", "f", 20, 2)});
  OpenDataFile(f.channels, f.trap, f.session.dataPath, OpenMode::kInput);
  CardRecord card;
  // This takes the first item only and leaves the channel in the middle of the record.
  // ReadCardDetails has to follow before the next ReadCard, or the account number would be taken
  // for a name.
  ReadCardName(f.channels, f.trap, card);
  EXPECT_EQ("One", card.cardName);
  ReadCardDetails(f.channels, f.trap, card);
  ExpectSameCard(Card("One", "1", "1/84", "a", "b", "c", 10, 1), card);
  ReadCard(f.channels, f.trap, card);
  EXPECT_EQ("Two", card.cardName);
  // The end is already seen once the last card is read, with no further read needed; the data file
  // is on channel 1.
  EXPECT_TRUE(f.channels.AtEndOfFile(1));
  f.channels.CloseAllChannels();
}

// The handler of a failed save sees no channel open and the old file whole; the retry writes
// every card once.
TEST_F(DataFileTest, FailedSaveIsAbandonedBeforeTheHandlerAndRetriedWhole) {
  const std::string old = "\"Old\",\"1\",\"2\",\"3\",\"4\",\"5\",6,7\r\n";
  f.disk.AddFile(kDataFilePath, old);
  // The failure strikes once, so the second run of the save goes through and just one error is
  // recorded.
  f.disk.FailAt(test::DiskOp::kWrite, DiskCondition::kIoError);
  std::vector<int> openAtPrompt;
  std::vector<std::string> contentAtPrompt;
  f.onError = [&] {
    openAtPrompt.push_back(f.disk.OpenFiles());
    contentAtPrompt.push_back(f.disk.Content(kDataFilePath));
  };
  // The step holds the open, the writes and the close together. By the time it runs again the
  // channel is closed, so a step without its own open could not be repeated.
  SaveAsOneStep(f.channels, f.trap, [&] { Append({Card("New", "", "", "", "", "", 1, 2)}); });
  EXPECT_EQ((std::vector<int>{57}), f.errors);
  EXPECT_EQ((std::vector<int>{0}), openAtPrompt);
  EXPECT_EQ((std::vector<std::string>{old}), contentAtPrompt);
  EXPECT_EQ(old + "\"New\",\"\",\"\",\"\",\"\",\"\",1,2\r\n", f.disk.Content(kDataFilePath));
  EXPECT_EQ(0, f.disk.OpenFiles());
}

// A failure that ends the program is reported at the operation's own statement: the same open
// or read written in two places gives two different reports, each the same every time.
TEST_F(DataFileTest, AFailureIsReportedAtTheCallersStatement) {
  // With no handler set, a failure ends the program, and EndsWith returns the lines it ended with.
  f.trap.SetErrorHandler(nullptr);
  // The lambda is a single place in the source that can be run twice. Its two reports must be
  // equal, while the same open written out below must give another one.
  auto openHere = [&](const std::string& dataPath) {
    return test::EndsWith([&] { OpenDataFile(f.channels, f.trap, dataPath, OpenMode::kInput); });
  };
  const std::vector<std::string> open = openHere("A:NOWHERE\\");  // a missing directory
  const std::vector<std::string> openElsewhere =
      test::EndsWith([&] { OpenDataFile(f.channels, f.trap, "A:NOWHERE\\", OpenMode::kInput); });
  ASSERT_EQ(1u, open.size());
  // Only the first 18 characters, the fixed words, are compared; what follows tells the place and
  // changes when the code moves.
  EXPECT_EQ("Path not found in ", open[0].substr(0, 18));
  EXPECT_NE(open, openElsewhere);
  EXPECT_EQ(open, openHere("A:NOWHERE\\"));

  f.disk.AddFile(kDataFilePath, "\"A\",\"1\"\r\n");  // a record cut short
  CardRecord card;
  OpenDataFile(f.channels, f.trap, "A:", OpenMode::kInput);
  const std::vector<std::string> read = test::EndsWith([&] { ReadCard(f.channels, f.trap, card); });
  // Opening again puts the second read at the start of the same short record, so that only the
  // place of the call differs.
  OpenDataFile(f.channels, f.trap, "A:", OpenMode::kInput);
  const std::vector<std::string> readElsewhere =
      test::EndsWith([&] { ReadCard(f.channels, f.trap, card); });
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ("Input past end of file in ", read[0].substr(0, 26));
  EXPECT_NE(read, readElsewhere);
}

}  // namespace
}  // namespace twk
