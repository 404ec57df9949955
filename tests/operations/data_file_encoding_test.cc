#include "operations/data_file_encoding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "operations/operation_run.h"

namespace twk::test {
namespace {

// Every byte from 1 to 254 but 26, which would end a text read of the source.
std::string AllBytesSource() {
  std::string bytes;
  for (int b = 1; b <= 254; ++b)
    if (b != 26) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// `n` bytes of text without a byte 26.
std::string Filler(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('A' + i % 23));
  return text;
}

std::string Shifted(const std::string& source, int seed) {
  std::string out;
  for (char c : source)
    out.push_back(static_cast<char>(EncodeByte(static_cast<std::uint8_t>(c), seed)));
  return out;
}

TEST(EncodingBytes, ShiftWrapsBy255) {
  EXPECT_EQ(EncodeByte(65, 254), 64);
  EXPECT_EQ(DecodeByte(64, 254), 65);
  EXPECT_EQ(EncodeByte(13, 10), 23);
  EXPECT_EQ(EncodeByte(10, 10), 20);
  EXPECT_EQ(EncodeByte(0, 1), 1);
  EXPECT_EQ(EncodeByte(255, 1), 1);
  EXPECT_EQ(DecodeByte(1, 1), 0);
  EXPECT_EQ(EncodeByte(10, 16), 26);
  EXPECT_EQ(EncodeByte('Q', 200), 26);
  EXPECT_EQ(EncodeByte(255, 254), 254);
}

TEST(EncodingBytes, EveryAcceptedSeedRoundTripsBytes1To254) {
  for (int seed = 1; seed <= 254; ++seed) {
    if (seed == 13) continue;
    for (int b = 1; b <= 254; ++b) {
      const std::uint8_t e = EncodeByte(static_cast<std::uint8_t>(b), seed);
      ASSERT_GE(e, 1) << seed << " " << b;
      ASSERT_EQ(DecodeByte(e, seed), b) << "seed " << seed << " byte " << b;
    }
    EXPECT_EQ(DecodeByte(EncodeByte(0, seed), seed), 0);
    EXPECT_EQ(DecodeByte(EncodeByte(255, seed), seed), 0);
  }
}

TEST(EncodingBytes, SeedTest) {
  const struct {
    float seed;
    bool accepted;
  } cases[] = {{1, true},       {254, true},   {12, true},    {14, true},     {13, false},
               {0, false},      {255, false},  {-1, false},   {12.5f, false}, {0.5f, false},
               {253.9f, false}, {-300, false}, {1e30f, false}};
  for (const auto& c : cases) EXPECT_EQ(SeedAccepted(c.seed), c.accepted) << c.seed;
}

struct EncodingTest : ::testing::Test {
  OperationFixture t;
};

TEST_F(EncodingTest, SubmenuHasRedBorderAndYellowOnBlackBox) {
  EXPECT_FALSE(t.Run(EncodingMenu));
  EXPECT_EQ(t.screen.border(), 4);
  EXPECT_EQ(t.Row(9).substr(25, 30), "\xC9" + std::string(28, '\xCD') + "\xBB");
  EXPECT_EQ(t.Row(11).substr(32, 15), "1 - Encode File");
  EXPECT_EQ(t.Row(13).substr(32, 15), "2 - Decode File");
  EXPECT_EQ(t.Row(15).substr(32, 13), "3 - Main Menu");
  EXPECT_EQ(t.Row(17).substr(25, 30), "\xC8" + std::string(28, '\xCD') + "\xBC");
  EXPECT_EQ(t.Row(19).substr(31, 16), "Enter selection:");
  EXPECT_EQ(t.Attr(11, 33), 0x0E);
}

TEST_F(EncodingTest, EncodesWithTheSeedAndKeepsTheSourceOnN) {
  const std::string source = "\"Visa\",1500\r\n";
  t.disk.AddFile(kDataFilePath, source);
  // 3 leaves the submenu after the conversion.
  t.keyboard.Type("1\r10\r\rn3\r");
  EXPECT_TRUE(t.Run(EncodingMenu));
  EXPECT_EQ(t.disk.Content(kEncodedFilePath), Shifted(source, 10));
  EXPECT_EQ(t.disk.Content(kDataFilePath), source);
  EXPECT_EQ(t.screen.border(), 0);
}

TEST_F(EncodingTest, RefusedSeedsRedrawTheSeedScreen) {
  t.disk.AddFile(kDataFilePath, "AB\r\n");
  // Each refusal draws the seed screen again; had one been taken, the keys after it would have
  // answered the wrong questions.
  t.keyboard.Type("1\r13\r0\r255\r-1\r12.5\r\r254\r\rn3\r");
  EXPECT_TRUE(t.Run(EncodingMenu));
  EXPECT_EQ(t.disk.Content(kEncodedFilePath), Shifted("AB\r\n", 254));
}

TEST_F(EncodingTest, DiskPromptIsWhiteOnBlue) {
  t.disk.AddFile(kDataFilePath, "AB");
  t.keyboard.Type("1\r20\r");
  EXPECT_FALSE(t.Run(EncodingMenu));
  EXPECT_EQ(t.Row(16).substr(24, 30), "Insert data disk - press enter");
  EXPECT_EQ(t.Attr(16, 25), 0x17);
}

TEST_F(EncodingTest, SeedScreenIsARedBox) {
  t.keyboard.Type("1\r");
  EXPECT_FALSE(t.Run(EncodingMenu));
  EXPECT_EQ(t.Row(11).substr(4, 71), "\xC9" + std::string(69, '\xCD') + "\xBB");
  EXPECT_EQ(t.Row(12).substr(6, 29), "Enter seed number [1 - 254]: ");
  EXPECT_EQ(t.Attr(12, 7), 0x4E);
  EXPECT_EQ(t.screen.border(), 0);
}

TEST_F(EncodingTest, ShowsTheNoticeAndTheQuestion) {
  t.disk.AddFile(kDataFilePath, "x");
  t.keyboard.Type("1\r5\r\r");
  EXPECT_FALSE(t.Run(EncodingMenu));  // waits for the Y/N key
  EXPECT_EQ(t.Row(12).substr(15, 48), "File has been ENCODED. Delete original file Y/N:");
  EXPECT_EQ(t.Row(11), std::string(80, ' '));
}

TEST_F(EncodingTest, YDeletesTheSource) {
  t.disk.AddFile(kDataFilePath, "abc\r\n");
  t.keyboard.Type("1\r7\r\rY3\r");
  EXPECT_TRUE(t.Run(EncodingMenu));
  EXPECT_FALSE(t.disk.HasFile(kDataFilePath));
  EXPECT_EQ(t.disk.Content(kEncodedFilePath), Shifted("abc\r\n", 7));
}

// Encoding then decoding with every accepted seed gives the source back; seeds such as 16 and
// 200 put bytes 26 into the encoded file, which decoding reads as data.
TEST_F(EncodingTest, EveryAcceptedSeedRoundTripsThroughTheFiles) {
  const std::string source = AllBytesSource();
  for (int seed = 1; seed <= 254; ++seed) {
    if (seed == 13) continue;
    OperationFixture s;
    s.disk.AddFile(kDataFilePath, source);
    const std::string n = std::to_string(seed);
    s.keyboard.Type("1\r" + n + "\r\ry2\r" + n + "\r\ry3\r");
    ASSERT_TRUE(s.Run(EncodingMenu)) << "seed " << seed;
    EXPECT_EQ(s.disk.Content(kDataFilePath), source) << "seed " << seed;
    EXPECT_FALSE(s.disk.HasFile(kEncodedFilePath));
  }
}

TEST_F(EncodingTest, DecodingTakesByte26AsData) {
  for (int seed : {16, 200}) {
    OperationFixture s;
    const std::string encoded = Shifted(AllBytesSource(), seed);
    ASSERT_NE(encoded.find('\x1A'), std::string::npos);
    s.disk.AddFile(kEncodedFilePath, encoded);
    s.keyboard.Type("2\r" + std::to_string(seed) + "\r\rn3\r");
    ASSERT_TRUE(s.Run(EncodingMenu));
    EXPECT_EQ(s.disk.Content(kDataFilePath), AllBytesSource()) << "seed " << seed;
    EXPECT_EQ(s.disk.Content(kEncodedFilePath), encoded);
  }
}

// Bytes 0 and 255 both encode to the seed and both decode to 0.
TEST_F(EncodingTest, Bytes0And255ComeBackAs0) {
  t.disk.AddFile(kDataFilePath, std::string("A\0\xFF", 3));
  t.keyboard.Type("1\r1\r\rn");
  EXPECT_FALSE(t.Run(EncodingMenu));
  EXPECT_EQ(t.disk.Content(kEncodedFilePath), "B\x01\x01");
  t.keyboard.Type("2\r1\r\rn3\r");
  EXPECT_TRUE(t.Run(EncodingMenu));
  EXPECT_EQ(t.disk.Content(kDataFilePath), std::string("A\0\0", 3));
}

// Encoding carries what follows a byte 26 of the source, so that deleting the original loses
// nothing: only the end-of-file marks at its very end are left out. Decoding gives the rest back.
TEST_F(EncodingTest, EncodingCarriesWhatFollowsAByte26) {
  const struct {
    std::string source;
    std::string carried;  // what the encoding holds, and decoding gives back
  } kCases[] = {
      {"AB\x1A"
       "CD",
       "AB\x1A"
       "CD"},
      {"AB\x1A\x1A", "AB"},
      {"AB\x1A\x1A"
       "C\x1A",
       "AB\x1A\x1A"
       "C"},
      {"\x1A", ""},
      {"\x1A\r\n\x1A", "\x1A\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    OperationFixture s;
    s.disk.AddFile(kDataFilePath, c.source);
    s.keyboard.Type("1\r3\r\rY");
    EXPECT_FALSE(s.Run(EncodingMenu));
    EXPECT_FALSE(s.disk.HasFile(kDataFilePath));
    EXPECT_EQ(s.disk.Content(kEncodedFilePath), Shifted(c.carried, 3));
    s.keyboard.Type("2\r3\r\rY3\r");
    EXPECT_TRUE(s.Run(EncodingMenu));
    EXPECT_EQ(s.disk.Content(kDataFilePath), c.carried);
  }
}

// A file is taken in blocks (512 bytes up to 64 KiB, then 64 KiB): bytes 26 at their edges,
// runs of them across an edge and end marks longer than a block come out as they would one
// byte at a time, carried where data follows them and dropped at the end.
TEST_F(EncodingTest, BlocksCarryBytes26AcrossTheirEdges) {
  const std::string marks(70000, '\x1A');
  const struct {
    const char* what;
    std::string source;
  } kCases[] = {
      {"last byte of the first block", Filler(511) + "\x1A" + Filler(600)},
      {"first byte of the second block", Filler(512) + "\x1A" + Filler(600)},
      {"a run across the first edge", Filler(500) + std::string(30, '\x1A') + Filler(100)},
      {"last byte before the large blocks", Filler(65535) + "\x1A" + Filler(10)},
      {"first byte of the second large block", Filler(131072) + "\x1A" + Filler(10)},
      {"end marks across an edge", Filler(131000) + std::string(200, '\x1A')},
      {"more marks than a block, then data", "A" + marks + "B"},
      {"more marks than a block at the end", "A" + marks},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string carried = c.source.substr(0, c.source.find_last_not_of('\x1A') + 1);
    OperationFixture s;
    s.disk.AddFile(kDataFilePath, c.source);
    s.keyboard.Type("1\r200\r\rn");
    EXPECT_FALSE(s.Run(EncodingMenu));
    EXPECT_TRUE(s.disk.Content(kEncodedFilePath) == Shifted(carried, 200));
    s.keyboard.Type("2\r200\r\rn3\r");
    EXPECT_TRUE(s.Run(EncodingMenu));
    EXPECT_TRUE(s.disk.Content(kDataFilePath) == carried);
  }
}

// The frame clock is read as the notice's printing for each byte would read it: in the middle
// of a long file a frame comes once the clock has moved on, and it shows the notice.
TEST_F(EncodingTest, FramesComeOnTheClockDuringALongConversion) {
  t.disk.AddFile(kDataFilePath, Filler(400000));
  int presentsBefore = -1;
  int presentsAfter = -1;
  std::string shown;
  // Reads 129 on are the large blocks.
  t.disk.Before(DiskOp::kRead, kDataFilePath, 130, [&] {
    presentsBefore = t.display.presents;
    t.keyboard.now += std::chrono::milliseconds(20);
  });
  t.disk.Before(DiskOp::kRead, kDataFilePath, 133, [&] {
    presentsAfter = t.display.presents;
    shown = RowText(t.display.last, 12);
  });
  t.keyboard.Type("1\r5\r\r");
  EXPECT_FALSE(t.Run(EncodingMenu));
  ASSERT_GE(presentsBefore, 0);
  EXPECT_EQ(presentsAfter, presentsBefore + 1);
  EXPECT_EQ(shown.substr(31, 16), "*** Encoding ***");
}

TEST_F(EncodingTest, EmptySourceGivesEmptyOutput) {
  t.disk.AddFile(kDataFilePath, "");
  t.disk.AddFile(kEncodedFilePath, "old");
  t.keyboard.Type("1\r3\r\rn3\r");
  EXPECT_TRUE(t.Run(EncodingMenu));
  EXPECT_TRUE(t.disk.HasFile(kEncodedFilePath));
  EXPECT_EQ(t.disk.Content(kEncodedFilePath), "");
}

TEST_F(EncodingTest, SelectionRounding) {
  const struct {
    const char* keys;
    bool decodes;
  } cases[] = {{"2.5\r", true}, {"1.5\r", true}, {"2.6\r", false}, {"3\r", false}};
  for (const auto& c : cases) {
    OperationFixture s;
    s.disk.AddFile(kEncodedFilePath, "B");
    s.keyboard.Type(c.keys);
    // A decode goes on to the seed screen and waits there; leaving returns.
    EXPECT_EQ(s.Run(EncodingMenu), !c.decodes) << c.keys;
    if (c.decodes) {
      EXPECT_EQ(s.Row(12).substr(6, 29), "Enter seed number [1 - 254]: ");
    }
  }
}

TEST_F(EncodingTest, SelectionOutOfRangeRedrawsTheSubmenu) {
  t.keyboard.Type("3.5\r0.5\r\r4\r3\r");
  EXPECT_TRUE(t.Run(EncodingMenu));
  EXPECT_TRUE(t.keyboard.keys.empty());
}

TEST_F(EncodingTest, MissingSourcePromptsAndCreatesNoOutput) {
  t.disk.FailAt(DiskOp::kOpenForRead, DiskCondition::kNotFound);
  t.disk.AddFile(kDataFilePath, "abc");
  t.keyboard.Type("1\r3\r\r");
  EXPECT_FALSE(t.Run(EncodingMenu));
  // Not yet retried: the prompt waits for its line.
  EXPECT_NE(t.Row(18).find("FILE NOT FOUND. NEW FILE NAME? "), std::string::npos);
  EXPECT_FALSE(t.disk.HasFile(kEncodedFilePath));
}

// A device error while the output is written leaves the old file whole; after the prompt the
// whole conversion runs again and completes.
TEST_F(EncodingTest, FailedWriteIsRetriedAsAWhole) {
  std::string source;
  for (int i = 0; i < 40; ++i) source += CardLine("Card " + std::to_string(i));
  t.disk.AddFile(kDataFilePath, source);
  t.disk.AddFile(kEncodedFilePath, "old");
  t.disk.FailAt(DiskOp::kWrite, DiskCondition::kDiskFull, 2, 1, 100);
  t.keyboard.Type("1\r9\r\r");
  EXPECT_FALSE(t.Run(EncodingMenu));  // at the handler's prompt
  EXPECT_NE(t.Row(13).find("DISK FULL. REPLACE AND PRESS ENTER."), std::string::npos);
  EXPECT_EQ(t.disk.Content(kEncodedFilePath), "old");

  OperationFixture s;
  s.disk.AddFile(kDataFilePath, source);
  s.disk.AddFile(kEncodedFilePath, "old");
  s.disk.FailAt(DiskOp::kWrite, DiskCondition::kDiskFull, 2, 1, 100);
  s.keyboard.Type("1\r9\r\r\rn3\r");
  EXPECT_TRUE(s.Run(EncodingMenu));
  EXPECT_EQ(s.disk.Content(kEncodedFilePath), Shifted(source, 9));
  EXPECT_EQ(s.disk.OpenFiles(), 0);
}

// A device error in the middle of a large block, read or written, leaves the old file; after
// the prompt the conversion starts again from the first byte and gives the whole file.
TEST_F(EncodingTest, ADeviceErrorInsideALargeBlockIsRetriedAsAWhole) {
  const std::string source = Filler(300000);
  const struct {
    DiskOp op;
    DiskCondition condition;
    const char* prompt;
  } kCases[] = {
      {DiskOp::kRead, DiskCondition::kNotReady, "DISK NOT READY. FIX AND PRESS ENTER."},
      {DiskOp::kWrite, DiskCondition::kDiskFull, "DISK FULL. REPLACE AND PRESS ENTER."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.prompt);
    for (const bool answered : {false, true}) {
      OperationFixture s;
      s.disk.AddFile(kDataFilePath, source);
      s.disk.AddFile(kEncodedFilePath, "old");
      // The second large block of the file, after a part of it.
      s.disk.FailAt(c.op, c.condition, 130, 1, 1000);
      s.keyboard.Type(answered ? "1\r9\r\r\rn3\r" : "1\r9\r\r");
      ASSERT_EQ(s.Run(EncodingMenu), answered);
      if (!answered) {
        EXPECT_NE(s.Row(13).find(c.prompt), std::string::npos);
        EXPECT_EQ(s.disk.Content(kEncodedFilePath), "old");
      } else {
        EXPECT_TRUE(s.disk.Content(kEncodedFilePath) == Shifted(source, 9));
        EXPECT_EQ(s.disk.OpenFiles(), 0);
      }
    }
  }
}

// The notice is drawn for every byte: a prompt that interrupts the conversion is cleared by the
// notice of the next byte, so a second failure prompts below the notice again, not below the
// first prompt.
TEST_F(EncodingTest, RetriedConversionDrawsTheNoticeOverThePrompt) {
  std::string source;
  for (int i = 0; i < 40; ++i) source += CardLine("Card " + std::to_string(i));
  t.disk.AddFile(kDataFilePath, source);
  t.disk.FailAt(DiskOp::kWrite, DiskCondition::kDiskFull, 2, 1, 100);
  t.disk.FailAt(DiskOp::kWrite, DiskCondition::kNotReady, 4, 1);
  t.keyboard.Type("1\r9\r\r\r");
  EXPECT_FALSE(t.Run(EncodingMenu));  // at the second prompt
  EXPECT_EQ(t.Row(12).substr(31, 16), "*** Encoding ***");
  EXPECT_NE(t.Row(13).find("DISK NOT READY. FIX AND PRESS ENTER."), std::string::npos);
  EXPECT_EQ(t.Row(14), std::string(80, ' '));
}

TEST_F(EncodingTest, FailedCommitIsRetried) {
  t.disk.AddFile(kEncodedFilePath, Shifted("hello\r\n", 40));
  t.disk.AddFile(kDataFilePath, "stale");
  t.disk.FailAt(DiskOp::kCommit, DiskCondition::kWriteProtected);
  t.keyboard.Type("2\r40\r\r\rn3\r");
  EXPECT_TRUE(t.Run(EncodingMenu));
  EXPECT_EQ(t.disk.Content(kDataFilePath), "hello\r\n");
  EXPECT_EQ(t.disk.OpenFiles(), 0);
}

}  // namespace
}  // namespace twk::test
