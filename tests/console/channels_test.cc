/*
 * Drives a ChannelTable over an in-memory disk, two in-memory printers and a fake display, and
 * compares what arrives there byte for byte. Output replaces its file only at the close, so most
 * tests close the channel before they look at the content. Errors are numeric codes that
 * RaisedCode catches. The failure tests arm one fault on the disk or printer, expect its code,
 * then repeat the call to show that the failed attempt left nothing behind. Reading item by item
 * is the reference for the readers that take whole records at once.
 */
#include "console/channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "console/error.h"
#include "console/file_names.h"
#include "console/number_forms.h"
#include "console/read_item.h"
#include "support/fake_display.h"
#include "support/memory_disk.h"
#include "support/memory_printers.h"
#include "support/raised_code.h"
#include "support/scripted_keyboard.h"

namespace twk {
namespace {

using test::DiskOp;

constexpr const char* kFile = "/data/TWK.DAT";

using test::RaisedCode;

// Only the first drive has a root, so a name on B: finds no device. Names without a drive start in
// /data, which makes "TWK.DAT" the file kFile.
DriveMap TestDrives() {
  DriveMap drives;
  drives.roots[0] = "/floppy";
  drives.workingDirectory = "/data";
  return drives;
}

struct ChannelsTest : ::testing::Test {
  // Without this directory the opens would fail with a missing path, error 76, before they reached
  // the file.
  ChannelsTest() { disk.AddDirectory("/data"); }

  // Opens `content` as /data/TWK.DAT for input on channel 1.
  void OpenInput(std::string_view content, FileEnd end = FileEnd::kByte26) {
    disk.AddFile(kFile, content);
    channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput, end);
  }
  std::string Printed(int port = 1) const { return printers.Output(port); }

  test::FakeDisplay display;
  test::ScriptedKeyboard keyboard;
  TextScreen screen{display, keyboard};
  test::MemoryDisk disk;
  test::MemoryPrinters printers{2};
  // Must stay the last member: it is built from the screen, disk and printers above, and is
  // destroyed before they are.
  ChannelTable channels{screen, disk, printers, TestDrives()};
};

// --- Record lines -------------------------------------------------------------------------

TEST_F(ChannelsTest, WriteFieldsWritesTheTwentyEightByteExample) {
  channels.OpenChannel("TWK.DAT", 2, OpenMode::kOutput);
  channels.WriteFields(2, {"Gold Card", "1/84", 1500.0f, 0.5f});
  channels.CloseChannel(2);
  std::string line = disk.Content(kFile);
  EXPECT_EQ(line, "\"Gold Card\",\"1/84\",1500,.5\r\n");
  // Counted out: 11 for the first text with its quotes, 6 for the second, 4 and 2 for the numbers,
  // 3 commas and the 2 bytes of the line end. The fraction loses its leading zero.
  EXPECT_EQ(line.size(), 28u);
}

TEST_F(ChannelsTest, RecordReadsBackWholeAndEndsAtTheNextLine) {
  // Written under a small-letter name and read back under capitals: both must reach the same file.
  channels.OpenChannel("twk.dat", 2, OpenMode::kOutput);
  channels.WriteFields(2,
                       {"Gold, Card", "12 34", " lead", "tail ", "", "555-1234", 1500.5f, -0.25f});
  channels.WriteFields(2, {"Second", "x", "", "", "", "", 1.0f, 2.0f});
  channels.CloseChannel(2);
  channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput);
  std::vector<std::string> texts;
  for (int i = 0; i < 6; ++i) texts.push_back(channels.ReadText(1));
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Gold, Card", "12 34", " lead", "tail ", "", "555-1234"}));
  EXPECT_EQ(channels.ReadNumber(1), 1500.5f);
  EXPECT_EQ(channels.ReadNumber(1), -0.25f);
  EXPECT_FALSE(channels.AtEndOfFile(1));
  EXPECT_EQ(channels.ReadText(1), "Second");
  for (int i = 0; i < 5; ++i) channels.ReadText(1);
  EXPECT_EQ(channels.ReadNumber(1), 1.0f);
  EXPECT_EQ(channels.ReadNumber(1), 2.0f);
  // The end shows right after the last number, because reading an item also takes the line end
  // behind it.
  EXPECT_TRUE(channels.AtEndOfFile(1));
}

// --- Reading items --------------------------------------------------------------------------

// One item to read: a text or a number item and what it must give.
using Expected = std::variant<std::string, float>;

struct ReadCase {
  const char* what;
  std::string content;
  std::vector<Expected> items;
  // What AtEndOfFile must say once all items are read, which shows whether the last item took its
  // separator and line end along.
  bool endAfter;
};

// A quoted text ends at the next quote, and what follows starts a new item. Only CR ends a line: a
// line feed alone is dropped, so "1\n2\n" is the number 12. That is also why the second text of
// the LF-only case keeps its quotes: the item begins with the line feed, not with a quote.
TEST_F(ChannelsTest, ReadItemByteRules) {
  using S = std::string;
  // At 1500 bytes the text runs over several 512-byte buffers, so the item must be gathered across
  // refills.
  const std::string longText(1500, 'x');
  const ReadCase cases[] = {
      {"quotes and commas", "\"a,b\",\"c d\"\r\n", {S("a,b"), S("c d")}, true},
      {"a quote inside a text ends it", "\"ab\"cd\",\"x\"\r\n", {S("ab"), S("cd\""), S("x")}, true},
      {"blank line gives empty text", "\r\n\"x\"\r\n", {S(""), S("x")}, true},
      {"blank line gives 0", "\r\n7\r\n", {0.0f, 7.0f}, true},
      {"LF-only line ends", "\"a\"\n\"b\"\n", {S("a"), S("\"b\"")}, true},
      {"LF inside a number is kept", "1\n2\n", {12.0f}, true},
      {"CR-only line ends", "\"a\"\r12\r34\r", {S("a"), 12.0f, 34.0f}, true},
      {"CR after LF does not end an item", "ab\n\rcd\r\n", {S("abcd")}, true},
      {"byte 0 is dropped", std::string("\"a\0b\",c\0d\r\n", 11), {S("ab"), S("cd")}, true},
      {"byte 26 in the middle ends the file", "\"a\"\r\n\x1a\"b\"\r\n", {S("a")}, true},
      {"byte 26 ends an item",
       "\"ab\x1a"
       "cd\"",
       {S("ab")},
       true},
      {"byte 26 at the end", "\"a\"\r\n\x1a", {S("a")}, true},
      {"no final line end", "\"a\",12", {S("a"), 12.0f}, true},
      {"unquoted text is trimmed", "  \tab c  ,x\r\n", {S("ab c"), S("x")}, true},
      {"number ended by blanks and comma", "12  , 34 \r\n", {12.0f, 34.0f}, true},
      {"number followed by another item", "12 34\r\n", {12.0f, 34.0f}, true},
      {"text without digits is 0", "abc,\r\n", {0.0f}, false},
      {"items longer than the buffer",
       "\"" + longText + "\"," + longText + "\r\n",
       {longText, longText},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    channels.CloseAllChannels();
    OpenInput(c.content);
    for (const auto& item : c.items) {
      // The type held by the expected value chooses the reader, so one list can mix text and
      // number items.
      if (auto* text = std::get_if<std::string>(&item)) {
        EXPECT_EQ(channels.ReadText(1), *text);
      } else {
        EXPECT_EQ(channels.ReadNumber(1), std::get<float>(item));
      }
    }
    EXPECT_EQ(channels.AtEndOfFile(1), c.endAfter);
  }
}

// One item keeps at most 64 KiB; a longer one is a damaged file, whatever its form. Bytes that
// reading drops (zeros) do not count.
TEST_F(ChannelsTest, ItemLongerThan64KiBIsADamagedFile) {
  const std::size_t max = 64 << 10;
  struct Case {
    std::string content;
    bool number;
    std::size_t kept;  // 0: error 62
  };
  // The limit is exact: 65536 bytes are kept and one more raises error 62, quoted or not and for
  // numbers too. A thousand zero bytes on top of a full item change nothing, because they are
  // dropped before the count.
  const Case cases[] = {
      {"\"" + std::string(max, 'a') + "\",x", false, max},
      {"\"" + std::string(max + 1, 'a') + "\",x", false, 0},
      {std::string(max, 'a') + ",x", false, max},
      {std::string(max + 1, 'a') + ",x", false, 0},
      {"\"" + std::string(max, 'a') + std::string(1000, '\0') + "\",x", false, max},
      {std::string(max + 1, '1') + ",x", true, 0},
      {std::string(3 * max, 'a'), false, 0},  // unended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.size());
    OpenInput(c.content);
    if (c.kept == 0) {
      EXPECT_EQ(RaisedCode([&] {
                  if (c.number) {
                    channels.ReadNumber(1);
                  } else {
                    channels.ReadText(1);
                  }
                }),
                62);
    } else {
      EXPECT_EQ(channels.ReadText(1).size(), c.kept);
      // The next item must still be found, so the separator after a text of full length was
      // consumed too.
      EXPECT_EQ(channels.ReadText(1), "x");
    }
    // Error 62 leaves the channel open, so it has to be closed before the next case can open it.
    channels.CloseChannel(1);
  }
}

// What ReadWrittenRecord finds of a card's record, where it puts it: the numbers start at -1,
// so a record it does not read leaves them so.
struct SeenCard {
  // Views into the channel's buffer, not copies: the next read on the channel may overwrite what
  // they show.
  std::array<std::string_view, 6> texts;
  std::array<float, 2> numbers{-1, -1};
  // The digits of a number as they stand in the file, or empty when they are not what writing that
  // number would give.
  std::array<std::string_view, 2> forms;
  bool readAhead = false;
  // Bit i is set when text i holds nothing but bytes 32 to 126. In commas, bit i is set when text
  // i has a comma in it.
  std::uint32_t ascii = 0;
  std::uint32_t commas = 0;
  // These point into the object's own arrays, so a SeenCard must not be copied: the copy's targets
  // would still fill the original.
  std::string_view* const textTargets[6] = {&texts[0], &texts[1], &texts[2],
                                            &texts[3], &texts[4], &texts[5]};
  float* const numberTargets[2] = {&numbers[0], &numbers[1]};
  std::string_view* const formTargets[2] = {&forms[0], &forms[1]};

  WrittenRecordTargets Targets() {
    return {textTargets, numberTargets, formTargets, &readAhead, &ascii, &commas};
  }
};

// A record read whole from the buffer reads as item by item; any record of another form is
// left, unread, to the item reader.
TEST_F(ChannelsTest, WrittenRecordsReadWholeAsItemByItem) {
  const std::string max(64 << 10, 'a');
  // The fifth text ends in a doubled quote. For the item reader the first of those quotes already
  // ends the text, so the record cannot be taken whole.
  const std::string quoted = R"("a","b,c","","  d  ","e""","f",)";
  // A record is taken whole when it has six quoted texts, two numbers of one to nine plain digits
  // and a CR LF. Signs, points, exponents, blanks outside the quotes, byte 0, byte 26 or a missing
  // line end leave it to the item reader. So does a record longer than one buffer.
  const struct {
    std::string record;
    bool whole;
  } kCases[] = {
      {R"("Card","4000 1234","1/88","P.O. Box 12","Wilmington, DE","800-555-0101",5000,45)"
       "\r\n",
       true},
      {R"("","","","","","",0,0)"
       "\r\n",
       true},
      {R"(" a ",",","b c","d","e","f",0045,123456789)"
       "\r\n",
       true},
      {R"("a","b","c","d","e","f",1,1234567890)"
       "\r\n",
       false},
      {R"("a","b","c","d","e","f",1E+07,45)"
       "\r\n",
       false},
      {R"("a","b","c","d","e","f",&H10,45)"
       "\r\n",
       false},
      {R"("a","b","c","d","e","f",1E+39,45)"
       "\r\n",
       false},
      {R"("a","b","c","d","e","f",-45,.5)"
       "\r\n",
       false},
      {R"("a","b","c","d","e","f", 5,45)"
       "\r\n",
       false},
      {R"("a","b","c","d","e","f",5,45)"
       "\r",
       false},
      {R"("a","b","c","d","e","f",5,45)"
       "\rnext",
       false},
      {R"("a","b","c","d","e","f",5,45)"
       "\n",
       false},
      {R"("a","b","c","d","e","f",5,45)", false},
      {R"("a","b","c","d","e","f",5,)", false},
      {R"("a","b")", false},
      {R"("a" ,"b","c","d","e","f",5,45)"
       "\r\n",
       false},
      {R"(a,"b","c","d","e","f",5,45)"
       "\r\n",
       false},
      {quoted + "5,45\r\n", false},
      {std::string("\"a\x1A\",\"b\",\"c\",\"d\",\"e\",\"f\",5,45\r\n"), false},
      {std::string("\"a") + '\0' +
           R"(b","b","c","d","e","f",5,45)"
           "\r\n",
       false},
      {"\"" + std::string(400, 'a') +
           R"(","b","c","d","e","f",5,45)"
           "\r\n",
       true},
      // Longer than one buffer: the item reader takes it.
      {"\"" + max +
           R"(","b","c","d","e","f",5,45)"
           "\r\n",
       false},
      {"\"" + max + "a" +
           R"(","b","c","d","e","f",5,45)"
           "\r\n",
       false},
      // Texts around the length a single block takes whole, with a comma, a byte outside
      // 32-126 or a 0 at either end of them.
      {R"("abcdefghijkl,","abcdefghijklm",",bcdefghijklmn","abcdefghijklmno","","a",0,10000000)"
       "\r\n",
       true},
      {"\"abcdefghijkl\x80\",\"\x7F\",\"\xFF"
       "b\",\"a\x1F\",\"e\",\"f\",1234567,00\r\n",
       true},
      {std::string("\"abcdefghijkl") + '\0' +
           R"(","b","c","d","e","f",5,45)"
           "\r\n",
       false},
      {std::string("\"abcdefghijklm") + '\0' +
           R"(","b","c","d","e","f",5,45)"
           "\r\n",
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.record.substr(0, 60));
    // The extra item shows where reading goes on. It must come next whether the record was taken
    // whole or item by item.
    const std::string content = c.record + R"("next",)";
    // Item by item: the texts, numbers and error code, and the item after the record.
    struct Items {
      std::array<std::string, 6> texts;
      std::array<float, 2> numbers{};
      std::string after;
      int code = 0;
      bool operator==(const Items&) const = default;
    };
    const auto itemByItem = [&] {
      Items read;
      // Some records run out of items or hold a bad number. The code is then kept with the items
      // read so far, so two failing reads can be compared as well.
      read.code = RaisedCode([&] {
        for (std::string& item : read.texts) item = channels.ReadText(1);
        for (float& value : read.numbers) value = channels.ReadNumber(1);
        read.after = channels.ReadText(1);
      });
      return read;
    };
    OpenInput(content);
    const Items items = itemByItem();
    // The file is opened again for the second way of reading, so both start at the same byte with
    // nothing buffered.
    channels.CloseChannel(1);

    OpenInput(content);
    Items whole;
    SeenCard seen;
    EXPECT_EQ(channels.ReadWrittenRecord(1, seen.Targets()), c.whole);
    // The texts are seen in the channel's buffer until the next read.
    std::copy(seen.texts.begin(), seen.texts.end(), whole.texts.begin());
    whole.numbers = seen.numbers;
    const std::uint32_t ascii = seen.ascii;
    const std::uint32_t commas = seen.commas;
    // Copied now, because the ReadText below may refill the buffer that these views look into.
    const std::array<std::string, 2> formsSeen = {std::string(seen.forms[0]),
                                                  std::string(seen.forms[1])};
    if (c.whole) {
      whole.code = RaisedCode([&] { whole.after = channels.ReadText(1); });
      EXPECT_TRUE(whole == items);
      // The comparison above only tells true from false; this one prints the texts when they
      // differ.
      EXPECT_EQ(whole.texts, items.texts);
      // What it tells of the texts and numbers is what they are.
      for (std::size_t i = 0; i < items.texts.size(); ++i) {
        const std::string& text = items.texts[i];
        const bool own = std::all_of(text.begin(), text.end(), [](char b) {
          // A plain char may be signed, and bytes from 128 on would then compare as negative
          // numbers. The casts keep them above 127.
          return static_cast<unsigned char>(b) >= 32 && static_cast<unsigned char>(b) < 127;
        });
        // The shift binds tighter than the mask, so this picks bit i of the word.
        EXPECT_EQ((ascii >> i & 1) != 0, own) << i;
        EXPECT_EQ((commas >> i & 1) != 0, text.find(',') != std::string::npos) << i;
      }
      for (std::size_t i = 0; i < formsSeen.size(); ++i) {
        // An empty form is allowed and only means that the digits cannot be reused. A form that is
        // given must equal what writing the number gives.
        if (!formsSeen[i].empty()) {
          EXPECT_EQ(formsSeen[i], FormatWriteNumber(items.numbers[i]));
        }
      }
    } else {
      // Nothing was read or changed: the item reader reads the record from its start.
      EXPECT_EQ(whole.texts, (std::array<std::string, 6>{}));
      EXPECT_EQ(whole.numbers, (std::array<float, 2>{-1, -1}));
      // This reads on the same open channel without a rewind, so it succeeds only if the refused
      // attempt moved nothing.
      EXPECT_TRUE(itemByItem() == items);
    }
    channels.CloseChannel(1);
  }
}

// The digits of a number go on as they are only where they are the form that writing the
// number gives: no leading 0, and fewer than 8 digits.
TEST_F(ChannelsTest, WrittenNumbersKeepTheirDigitsOnlyInTheWrittenForm) {
  // Eight digits are already too many because such numbers are written with an exponent: 10000000
  // becomes 1E+07. In the last case the seven digits of the first number are kept and the eight of
  // the second are not.
  const struct {
    const char* numbers;
    const char* first;
    const char* second;
  } kCases[] = {{"5000,45", "5000", "45"},
                {"0,9999999", "0", "9999999"},
                {"00,0045", "", ""},
                {"10000000,123456789", "", ""},
                {"1234567,12345678", "1234567", ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.numbers);
    OpenInput(std::string(R"("a","b","c","d","e","f",)") + c.numbers + "\r\n");
    SeenCard seen;
    ASSERT_TRUE(channels.ReadWrittenRecord(1, seen.Targets()));
    EXPECT_EQ(seen.forms[0], c.first);
    EXPECT_EQ(seen.forms[1], c.second);
    channels.CloseChannel(1);
  }
}

// Numbers of every length up to one digit too many, as the record ends or goes on, read whole
// as the item reader reads them.
TEST_F(ChannelsTest, WrittenNumbersOfEveryLengthReadAsItemByItem) {
  // The fixed seed gives the same digits in every run, so a failure can be repeated.
  std::mt19937 random(3);
  for (int length = 1; length <= 10; ++length) {
    for (int round = 0; round < 50; ++round) {
      std::string digits;
      for (int d = 0; d < length; ++d) digits += static_cast<char>('0' + random() % 10);
      // Once the file ends right after the record and once more text follows, so a reader that
      // looks several bytes ahead is tried both at the end of the data and in the middle of it.
      for (const char* after : {"\r\n", "\r\n\"next\",\"abcdefghijklmnop\""}) {
        SCOPED_TRACE(digits + " " + std::to_string(std::string_view(after).size()));
        const std::string record = R"("a","b","c","d","e","f",)" + digits + "," + digits + after;
        OpenInput(record);
        // The texts are only skipped here, to bring the item reader to the two numbers.
        for (int t = 0; t < 6; ++t) channels.ReadText(1);
        const float first = channels.ReadNumber(1);
        const float second = channels.ReadNumber(1);
        channels.CloseChannel(1);
        OpenInput(record);
        SeenCard seen;
        // Nine digits are the most that a whole read takes. With ten it must refuse and leave the
        // targets alone.
        EXPECT_EQ(channels.ReadWrittenRecord(1, seen.Targets()), length <= 9);
        if (length <= 9) {
          EXPECT_EQ(seen.numbers[0], first);
          EXPECT_EQ(seen.numbers[1], second);
        }
        channels.CloseChannel(1);
      }
    }
  }
}

// A bare line reads back, item by item, as the record it came from, and keeps only the quotes
// that the item reader needs; a record it does not take is left, unread, to the item reader.
TEST_F(ChannelsTest, BareLinesReadBackAsTheirRecords) {
  // Quotes stay only where a comma or an outer blank needs them, so an empty text becomes nothing
  // at all. A text of 29 bytes is taken and one of 30 is not. Bytes outside 32 to 126, numbers
  // with a leading zero and numbers of eight digits are refused, since the line could not give
  // them back in the same form.
  const struct {
    std::string record;
    const char* bare;  // nullptr: not taken
  } kCases[] = {
      {R"("Card","4000 1234","1/88","P.O. Box 12","Wilmington, DE","800-555-0101",5000,45)"
       "\r\n",
       "Card,4000 1234,1/88,P.O. Box 12,\"Wilmington, DE\",800-555-0101,5000,45\r\n"},
      {R"(""," a","b ",",","  ","in side",0,9999999)"
       "\r\n",
       R"(," a","b ",",","  ",in side,0,9999999)"
       "\r\n"},
      {R"("abcdefghijklmnopqrstuvwxyz012","b","c","d","e","f",1,2)"
       "\r\n",
       "abcdefghijklmnopqrstuvwxyz012,b,c,d,e,f,1,2\r\n"},
      {R"("abcdefghijklmnopqrstuvwxyz0123","b","c","d","e","f",1,2)"
       "\r\n",
       nullptr},
      {"\"caf\x82\",\"b\",\"c\",\"d\",\"e\",\"f\",1,2\r\n", nullptr},
      {"\"a\tb\",\"b\",\"c\",\"d\",\"e\",\"f\",1,2\r\n", nullptr},
      {R"("a","b","c","d","e","f",045,2)"
       "\r\n",
       nullptr},
      {R"("a","b","c","d","e","f",1,12345678)"
       "\r\n",
       nullptr},
      {R"("a","b","c","d","e","f",1,-2)"
       "\r\n",
       nullptr},
      {R"("a","b","c","d","e","f",1,2)"
       "\n",
       nullptr},
      {R"(a,"b","c","d","e","f",1,2)"
       "\r\n",
       nullptr},
  };
  // Padding behind the record, so that it lies whole in the buffer with room to read ahead.
  const std::string after = R"("next",)" + std::string(100, 'x');
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.record);
    // Reads six texts, two numbers in their written form and the item behind them as one list of
    // texts, so that a record and its bare line can be compared directly.
    const auto items = [&](const std::string& content) {
      OpenInput(content);
      std::vector<std::string> read;
      for (int t = 0; t < 6; ++t) read.push_back(channels.ReadText(1));
      for (int n = 0; n < 2; ++n) read.push_back(FormatWriteNumber(channels.ReadNumber(1)));
      read.push_back(channels.ReadText(1));
      channels.CloseChannel(1);
      return read;
    };
    const std::vector<std::string> record = items(c.record + after);
    OpenInput(c.record + after);
    std::vector<char> out(1024);
    std::size_t written = 0;
    // The result is the number of records taken. It can be one at most, since the padding that
    // follows is not a record.
    EXPECT_EQ(channels.ReadBareLines(1, 6, 2, out, &written), c.bare ? 1 : 0);
    const std::string line(out.data(), written);
    // What follows is read as it would have been.
    EXPECT_EQ(channels.ReadText(1), c.bare ? "next" : record[0]);
    channels.CloseChannel(1);
    if (c.bare) {
      EXPECT_EQ(line, c.bare);
      // The real proof: the bare line, put in place of the record, reads back as the same items
      // with the same item after them.
      EXPECT_EQ(items(line + after), record);
    } else {
      EXPECT_EQ(written, 0u);
    }
  }
}

TEST_F(ChannelsTest, ReadingPastTheEndRaises62) {
  // An empty file, one with only byte 26, and one where byte 26 comes first and hides a text
  // behind it. All three are at their end from the start.
  const char* contents[] = {"", "\x1a", "\x1a\"a\""};
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    channels.CloseAllChannels();
    OpenInput(content);
    EXPECT_TRUE(channels.AtEndOfFile(1));
    EXPECT_EQ(RaisedCode([&] { channels.ReadText(1); }), 62);
    EXPECT_EQ(RaisedCode([&] { channels.ReadNumber(1); }), 62);
    EXPECT_EQ(RaisedCode([&] { channels.ReadChars(1, 1); }), 62);
  }
  channels.CloseAllChannels();
  // Blanks alone are not the end of the file, but a read skips them, finds no item behind them and
  // raises the same error.
  OpenInput("   ");
  EXPECT_FALSE(channels.AtEndOfFile(1));
  EXPECT_EQ(RaisedCode([&] { channels.ReadText(1); }), 62);
}

TEST_F(ChannelsTest, ReadCharsTakesRawBytesUpToByte26) {
  // The literal is split after \x1a because B is a hexadecimal digit and would otherwise become
  // part of the escape. The same split is needed wherever a letter from a to f follows.
  OpenInput(
      "A\r\n,\"\x1a"
      "B");
  EXPECT_EQ(channels.ReadChars(1, 1), "A");
  // Separators, line ends and quotes mean nothing to ReadChars; only byte 26 stops it.
  EXPECT_EQ(channels.ReadChars(4, 1), "\r\n,\"");
  EXPECT_TRUE(channels.AtEndOfFile(1));
  EXPECT_EQ(RaisedCode([&] { channels.ReadChars(1, 1); }), 62);
}

TEST_F(ChannelsTest, PhysicalEndReadsByte26AsData) {
  // The explicit length keeps the final zero byte, which a plain literal would lose.
  OpenInput(std::string("A\x1a"
                        "B\0",
                        4),
            FileEnd::kPhysical);
  EXPECT_EQ(channels.ReadChars(3, 1),
            "A\x1a"
            "B");
  EXPECT_FALSE(channels.AtEndOfFile(1));
  EXPECT_EQ(channels.ReadChars(1, 1), std::string(1, '\0'));
  EXPECT_TRUE(channels.AtEndOfFile(1));
}

TEST_F(ChannelsTest, InputIsReadInWholeBuffers) {
  OpenInput(std::string(2000, 'z'));
  EXPECT_EQ(channels.ReadChars(1999, 1).size(), 1999u);
  // Three buffers of 512 bytes give 1536, so the 1999 bytes need a fourth read, which brings the
  // last 464.
  EXPECT_EQ(disk.Calls(DiskOp::kRead), 4);
}

// --- Output and append -----------------------------------------------------------------------

TEST_F(ChannelsTest, OutputReplacesTheFileAtClose) {
  disk.AddFile(kFile, "old");
  channels.OpenChannel("TWK.DAT", 2, OpenMode::kOutput);
  channels.PrintText(2, std::string(600, 'n'));
  EXPECT_EQ(disk.Content(kFile), "old");  // the first block went to the temporary
  channels.CloseChannel(2);
  EXPECT_EQ(disk.Content(kFile), std::string(600, 'n'));
  // Opening for output and closing at once still replaces the file, here with an empty one.
  channels.OpenChannel("TWK.DAT", 2, OpenMode::kOutput);
  channels.CloseChannel(2);
  EXPECT_EQ(disk.Content(kFile), "");
}

TEST_F(ChannelsTest, DiskOutputIsWrittenInBlocks) {
  channels.OpenChannel("NEW.TXT", 2, OpenMode::kOutput);
  for (int i = 0; i < 1300; ++i) channels.PrintText(2, "b");
  // Of the 1300 bytes two full blocks have gone out, and the last 276 wait in the buffer until the
  // close.
  EXPECT_EQ(disk.WriteSizes(), (std::vector<std::size_t>{512, 512}));
  channels.CloseChannel(2);
  EXPECT_EQ(disk.WriteSizes(), (std::vector<std::size_t>{512, 512, 276}));
  EXPECT_TRUE(disk.HasFile("/data/NEW.TXT"));
}

// A file taken whole byte by byte goes on in large blocks once it has moved 64 KiB; every byte
// arrives, and ReadByte ends where AtEndOfFile would.
TEST_F(ChannelsTest, LongByteStreamsGoOnInLargeBlocks) {
  std::string content;
  // The pattern repeats every 251 bytes, which does not divide the block sizes, so a block that is
  // lost, doubled or swapped changes the content.
  for (int i = 0; i < 200000; ++i) content.push_back(static_cast<char>(i % 251 + 1));
  content[100] = '\x1a';
  OpenInput(content, FileEnd::kPhysical);
  channels.OpenChannel("COPY", 2, OpenMode::kOutput);
  while (const std::optional<std::uint8_t> b = channels.ReadByte(1)) channels.PrintByte(2, *b);
  EXPECT_TRUE(channels.AtEndOfFile(1));
  channels.CloseChannel(2);
  EXPECT_EQ(disk.Content("/data/COPY"), content);
  // 128 blocks of 512 bytes make the first 64 KiB. The 134464 bytes that remain go out as two
  // blocks of 65536 and a last one of 3392.
  std::vector<std::size_t> sizes(128, 512);
  sizes.insert(sizes.end(), {65536, 65536, 200000 - 65536 * 3});
  EXPECT_EQ(disk.WriteSizes(), sizes);
  EXPECT_EQ(disk.Calls(DiskOp::kRead), 128 + 3 + 1);  // the last read finds the end

  // Going back to the start after the large blocks must give the first bytes again, though the
  // buffer now holds the end of the file.
  channels.Rewind(1, {0, true});
  EXPECT_EQ(channels.ReadChars(3, 1), content.substr(0, 3));
  channels.CloseChannel(1);
  OpenInput(
      "ab\x1a"
      "c");
  EXPECT_EQ(channels.ReadByte(1), 'a');
  EXPECT_EQ(channels.ReadByte(1), 'b');
  EXPECT_EQ(channels.ReadByte(1), std::nullopt);
}

// Blocks move what single bytes move: the same file in the same writes, the byte 26 rule of a
// text read, a failed block put back whole, and a printer's rules for every byte.
TEST_F(ChannelsTest, BlocksMoveWhatSingleBytesMove) {
  std::string content;
  for (int i = 0; i < 200000; ++i) content.push_back(static_cast<char>(i % 251 + 1));
  content[100] = '\x1a';
  OpenInput(content, FileEnd::kPhysical);
  channels.OpenChannel("COPY", 2, OpenMode::kOutput);
  // An empty block is the only sign of the end, so the loop needs no separate test for it.
  for (auto block = channels.ReadBlock(1); !block.empty(); block = channels.ReadBlock(1)) {
    channels.PrintBytes(2, block);
  }
  EXPECT_TRUE(channels.AtEndOfFile(1));
  channels.CloseChannel({1, 2});
  EXPECT_TRUE(disk.Content("/data/COPY") == content);
  std::vector<std::size_t> sizes(128, 512);
  sizes.insert(sizes.end(), {65536, 65536, 200000 - 65536 * 3});
  EXPECT_EQ(disk.WriteSizes(), sizes);

  OpenInput(
      "ab\x1a"
      "c");
  const auto ab = channels.ReadBlock(1);
  EXPECT_EQ(std::string(ab.begin(), ab.end()), "ab");
  EXPECT_TRUE(channels.ReadBlock(1).empty());
  EXPECT_TRUE(channels.AtEndOfFile(1));

  // The span only borrows the text. A temporary passed to it lives until the end of the full call,
  // which is long enough for PrintBytes.
  const auto bytes = [](const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  channels.OpenChannel("OUT", 3, OpenMode::kOutput);
  // These 300 bytes fit the buffer and stay there, so the first write happens inside the block
  // that follows, where the fault is waiting.
  channels.PrintBytes(3, bytes(std::string(300, 'a')));
  disk.FailAt(DiskOp::kWrite, DiskCondition::kNotReady, 1, 1, 100);
  const std::string block(600, 'b');
  EXPECT_EQ(RaisedCode([&] { channels.PrintBytes(3, bytes(block)); }),
            DiskErrorCode(DiskCondition::kNotReady));
  // The whole block is given again. If the failed call had kept part of it, the file would hold
  // more than 300 plus 600 bytes.
  channels.PrintBytes(3, bytes(block));
  channels.CloseChannel(3);
  EXPECT_TRUE(disk.Content("/data/OUT") == std::string(300, 'a') + block);

  channels.OpenChannel("LPT1:", 4, OpenMode::kOutput);
  channels.OpenChannel("LPT2:", 5, OpenMode::kOutput);
  // With 78 columns used, a and b fill the line and bring a line end, c starts the next one, and
  // the CR gets its line feed before d.
  const std::string line = std::string(78, 'x') + "abc\rd";
  for (int channel : {4, 5}) channels.PrintText(channel, std::string(78, 'x'));
  channels.PrintBytes(4, bytes(line.substr(78)));
  // The second printer gets the same bytes one by one, as the reference for the block on the
  // first.
  for (char ch : line.substr(78)) channels.PrintByte(5, static_cast<std::uint8_t>(ch));
  channels.CloseChannel({4, 5});
  EXPECT_EQ(Printed(1), std::string(78, 'x') + "ab\r\nc\r\nd");
  EXPECT_EQ(Printed(2), Printed(1));
}

TEST_F(ChannelsTest, DiskFilesTakeEveryByteAndNeverBreakLines) {
  channels.OpenChannel("OUT", 2, OpenMode::kOutput);
  channels.PrintText(2, std::string(250, 'a'));
  channels.PrintText(2, "bcdefghij");  // past 255: no line end on a disk file
  // The CR takes the column back to the start and byte 26 uses none, so the tab below writes all
  // of its 44 blanks.
  channels.PrintText(2, std::string("\0\n\r\x1a", 4));
  channels.PrintText(2, Tab{300});  // (300 - 1) mod 255 = column 44
  channels.PrintLine(2, 1.5f);
  channels.CloseChannel(2);
  EXPECT_EQ(disk.Content("/data/OUT"), std::string(250, 'a') + "bcdefghij" +
                                           std::string("\0\n\r\x1a", 4) + std::string(44, ' ') +
                                           " 1.5 \r\n");
}

TEST_F(ChannelsTest, AppendPositionFollowsTheByte26Rule) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // The file is 131 bytes long, so its byte 26 lies outside the last 128 bytes and counts as data.
  // The append goes to the very end.
  const std::string far = "\x1a" + std::string(130, 'p');
  // Writing starts at the first byte 26 within the last 128 bytes and overwrites from there
  // without cutting the file. In the fourth case the 5 new bytes cover both bytes 26 and 3 of the
  // 12 z's, so 9 remain. When the byte before that place ends no line, a CR LF comes first; with
  // "5" the 7 new bytes leave 121 of 127 z's.
  const Case cases[] = {
      {"empty file", "", "\"N\"\r\n"},
      {"plain end", "\"A\"\r\n", "\"A\"\r\n\"N\"\r\n"},
      {"over a final byte 26", "\"A\"\r\n\x1a", "\"A\"\r\n\"N\"\r\n"},
      {"first byte 26 of the last 128, never shortened", "\"A\"\r\n\x1a\x1azzzzzzzzzzzz",
       "\"A\"\r\n\"N\"\r\n" + std::string(9, 'z')},
      {"byte 26 before the last 128 stays", far, far + "\r\n\"N\"\r\n"},
      {"an unfinished last line is ended first", "\"A\",3.5", "\"A\",3.5\r\n\"N\"\r\n"},
      {"so is one that a byte 26 ends", "3.5\x1a", "3.5\r\n\"N\"\r\n"},
      {"the byte before the last 128 is looked at", "5\x1a" + std::string(127, 'z'),
       "5\r\n\"N\"\r\n" + std::string(121, 'z')},
      {"a line feed ends a line", "3.5\n", "3.5\n\"N\"\r\n"},
      {"so does a carriage return", "3.5\r", "3.5\r\"N\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disk.AddFile(kFile, c.before);
    channels.OpenChannel("TWK.DAT", 3, OpenMode::kAppend);
    channels.WriteFields(3, {"N"});
    channels.CloseChannel(3);
    EXPECT_EQ(disk.Content(kFile), c.after);
  }
}

// The first open of a file, in any mode, sweeps what killed writers left beside it; later
// opens of it do not sweep again.
TEST_F(ChannelsTest, FirstOpenOfEachFileSweepsItsTemporaries) {
  disk.AddFile(kFile, "\"A\"\r\n");
  for (OpenMode mode : {OpenMode::kInput, OpenMode::kAppend, OpenMode::kOutput}) {
    channels.OpenChannel("TWK.DAT", 1, mode);
    channels.CloseChannel(1);
  }
  EXPECT_EQ(disk.Calls(DiskOp::kSweepTemporaries), 1);
  channels.OpenChannel("NEW.DAT", 1, OpenMode::kOutput);
  channels.AbandonAllChannels();
  // The count goes by file, not by open: one sweep for the three opens of TWK.DAT and one for
  // NEW.DAT.
  EXPECT_EQ(disk.Calls(DiskOp::kSweepTemporaries), 2);
  // A failed sweep leaves the open to tell what is wrong.
  disk.FailAt(DiskOp::kSweepTemporaries, DiskCondition::kAccessDenied);
  channels.OpenChannel("OTHER.DAT", 1, OpenMode::kOutput);
  channels.CloseChannel(1);
  EXPECT_TRUE(disk.HasFile("/data/OTHER.DAT"));
}

TEST_F(ChannelsTest, AppendOpenedAndClosedLeavesTheFile) {
  // Without output nothing changes: byte 26 is not removed and the unfinished line gets no line
  // end. Both happen only with the first transfer.
  for (const char* content : {"ab\x1a", "ab"}) {
    disk.AddFile(kFile, content);
    channels.OpenChannel("TWK.DAT", 1, OpenMode::kAppend);
    channels.CloseChannel(1);
    EXPECT_EQ(disk.Content(kFile), content);
  }
  // A file that is missing is created, even when nothing is appended to it.
  channels.OpenChannel("NEW.DAT", 1, OpenMode::kAppend);
  channels.CloseChannel(1);
  EXPECT_TRUE(disk.HasFile("/data/NEW.DAT"));
}

TEST_F(ChannelsTest, AbandonCommitsNothing) {
  disk.AddFile(kFile, "old\r\n\x1atail");
  disk.AddFile("/data/OTHER", "keep");
  channels.OpenChannel("TWK.DAT", 1, OpenMode::kAppend);
  // More than one buffer, so a block has already been written when the channels are abandoned.
  // Text that was only buffered would prove nothing about undoing it.
  channels.PrintText(1, std::string(700, 'w'));
  channels.OpenChannel("OTHER", 2, OpenMode::kOutput);
  channels.PrintText(2, std::string(700, 'w'));
  channels.OpenChannel("LPT1:", 3, OpenMode::kOutput);
  channels.AbandonAllChannels();
  EXPECT_EQ(disk.Content(kFile), "old\r\n\x1atail");
  EXPECT_EQ(disk.Content("/data/OTHER"), "keep");
  EXPECT_EQ(disk.OpenFiles(), 0);
  EXPECT_EQ(printers.JobsAbandoned(1), 1);
  // Abandoning also frees the channel numbers, so a later transfer finds no open channel.
  EXPECT_EQ(RaisedCode([&] { channels.PrintText(1, "x"); }), 52);
}

// --- Failures on disk files ----------------------------------------------------------------

TEST_F(ChannelsTest, DiskFullClosesTheChannelAndKeepsTheOldFile) {
  disk.AddFile(kFile, "old\r\n");
  for (OpenMode mode : {OpenMode::kOutput, OpenMode::kAppend}) {
    channels.OpenChannel("TWK.DAT", 2, mode);
    // With 500 bytes waiting, the 19 bytes of the next record pass the 512 of the buffer and force
    // the write that fails.
    channels.PrintText(2, std::string(500, 'a'));
    disk.FailAt(DiskOp::kWrite, DiskCondition::kDiskFull, 1, 1, 100);
    EXPECT_EQ(RaisedCode([&] { channels.WriteFields(2, {"a longer record"}); }), 61);
    // A full disk closes the channel, so the second try finds it not open. Other write errors keep
    // the channel open for a retry.
    EXPECT_EQ(RaisedCode([&] { channels.WriteFields(2, {"a record"}); }), 52);
    EXPECT_EQ(disk.Content(kFile), "old\r\n");
    EXPECT_EQ(disk.OpenFiles(), 0);
  }
}

TEST_F(ChannelsTest, FailedBufferWriteLetsTheRecordBeWrittenOnceOnRetry) {
  channels.OpenChannel("TWK.DAT", 2, OpenMode::kOutput);
  channels.PrintText(2, std::string(500, 'a'));
  disk.FailAt(DiskOp::kWrite, DiskCondition::kNotReady, 1, 1, 300);
  // The record takes 24 bytes with its quotes and line end. Together with the 500 before it that
  // fills the buffer in the middle of the record, so a retry that started from there would print
  // its beginning twice.
  const std::string record(20, 'r');
  EXPECT_EQ(RaisedCode([&] { channels.WriteFields(2, {record}); }), 71);
  channels.WriteFields(2, {record});
  channels.CloseChannel(2);
  EXPECT_EQ(disk.Content(kFile), std::string(500, 'a') + "\"" + record + "\"\r\n");
}

TEST_F(ChannelsTest, RetriedShorterTransferLeavesNoStaleBytes) {
  // A record longer than the buffer fails after its first block was written; the retry
  // writes a shorter text, and nothing of the first try may remain past it, while what the
  // buffer held before the failed transfer stays.
  for (const std::string before : {"", "kept before"}) {
    SCOPED_TRACE(before);
    channels.OpenChannel("TWK.DAT", 2, OpenMode::kOutput);
    channels.PrintText(2, before);
    // The second write is the one to fail. The first block of the long line is then already on the
    // disk, and the retry has to write over it.
    disk.FailAt(DiskOp::kWrite, DiskCondition::kIoError, 2);
    EXPECT_EQ(RaisedCode([&] { channels.PrintLine(2, std::string(1200, 'l')); }), 57);
    channels.PrintLine(2, "short");
    channels.CloseChannel(2);
    EXPECT_EQ(disk.Content(kFile), before + "short\r\n");
  }
}

// A transfer that finds the buffer full writes the transfers before it first; whether it fails
// at that write or at a later one, its retry follows them once.
TEST_F(ChannelsTest, TransferFailingAfterWritingTheOnesBeforeIsRetriedAfterThem) {
  for (int failingWrite : {1, 2}) {
    SCOPED_TRACE(failingWrite);
    channels.OpenChannel("TWK.DAT", 2, OpenMode::kOutput);
    const std::string before(512, 'a');  // the buffer, full
    // A full buffer is not written until another byte arrives, so these 512 bytes are still
    // waiting when the record starts.
    channels.PrintText(2, before);
    // At 1 the waiting bytes themselves fail to go out; at 2 they are written and the record's own
    // first block fails.
    disk.FailAt(DiskOp::kWrite, DiskCondition::kIoError, failingWrite);
    EXPECT_EQ(RaisedCode([&] { channels.WriteFields(2, {std::string(1200, 'l')}); }), 57);
    channels.WriteFields(2, {"short"});
    channels.CloseChannel(2);
    EXPECT_EQ(disk.Content(kFile), before + "\"short\"\r\n");
  }
}

TEST_F(ChannelsTest, FailedCloseKeepsTheChannelOpenForItsRetry) {
  disk.AddFile(kFile, "old");
  channels.OpenChannel("TWK.DAT", 2, OpenMode::kOutput);
  channels.PrintLine(2, "new");
  // The fault strikes at the commit, when the data is already written. The old file must remain
  // until a second close succeeds.
  disk.FailAt(DiskOp::kCommit, DiskCondition::kIoError);
  EXPECT_EQ(RaisedCode([&] { channels.CloseChannel(2); }), 57);
  EXPECT_EQ(disk.Content(kFile), "old");
  channels.CloseChannel(2);
  EXPECT_EQ(disk.Content(kFile), "new\r\n");
  EXPECT_EQ(RaisedCode([&] { channels.PrintText(2, "x"); }), 52);
}

TEST_F(ChannelsTest, FailedAppendIsUndoneWhenAbandoned) {
  disk.AddFile(kFile, "\"A\"\r\n\x1a");
  channels.OpenChannel("TWK.DAT", 1, OpenMode::kAppend);
  // The append begins over the final byte 26, and its first block is on the disk before the fault.
  // Abandoning must therefore bring back that byte as well as the old length.
  channels.PrintText(1, std::string(600, 'x'));
  disk.FailAt(DiskOp::kWrite, DiskCondition::kIoError);
  EXPECT_EQ(RaisedCode([&] { channels.PrintText(1, std::string(600, 'y')); }), 57);
  channels.AbandonAllChannels();
  EXPECT_EQ(disk.Content(kFile), "\"A\"\r\n\x1a");
}

TEST_F(ChannelsTest, FailedRefillLeavesTheReadRepeatable) {
  // The 510 blanks place the opening quote and the a in the last two bytes of the first buffer, so
  // the text needs a second read, which is the one that fails.
  OpenInput(std::string(510, ' ') + "\"abc\",12\r\n");
  ChannelMark mark = channels.Mark(1);
  disk.FailAt(DiskOp::kRead, DiskCondition::kNotReady, 2);
  EXPECT_EQ(RaisedCode([&] { channels.ReadText(1); }), 71);
  // The failed read had already used up the first buffer, so the caller must go back to its mark
  // before it tries again.
  channels.Rewind(1, mark);
  EXPECT_EQ(channels.ReadText(1), "abc");
  EXPECT_EQ(channels.ReadNumber(1), 12.0f);
}

TEST_F(ChannelsTest, RewindRestartsAGroupOfReads) {
  OpenInput("\"a\",\"b\"\r\n\"c\"\r\n");
  ChannelMark start = channels.Mark(1);
  EXPECT_EQ(channels.ReadText(1), "a");
  EXPECT_EQ(channels.ReadText(1), "b");
  EXPECT_EQ(channels.ReadText(1), "c");
  EXPECT_TRUE(channels.AtEndOfFile(1));
  // Going back must also undo the end of the file that was just reached.
  channels.Rewind(1, start);
  EXPECT_EQ(channels.ReadText(1), "a");
}

TEST_F(ChannelsTest, CopyRestCopiesTheRemainingBytesUnchanged) {
  std::string rest;
  for (int i = 0; i < 200; ++i) rest += "\"card " + std::to_string(i) + "\",\"x\",1,2\r\n";
  // Reading the first item has already buffered part of the rest, so the copy must begin with the
  // buffered bytes and stop before byte 26.
  OpenInput("\"first\"\r\n" + rest +
            "\x1a"
            "after");
  channels.ReadText(1);
  channels.OpenChannel("COPY", 2, OpenMode::kOutput);
  channels.WriteFields(2, {"kept"});
  channels.CopyRest(1, 2);
  EXPECT_TRUE(channels.AtEndOfFile(1));
  channels.CloseChannel(2);
  EXPECT_EQ(disk.Content("/data/COPY"), "\"kept\"\r\n" + rest);
}

// Read to the physical end, the rest is everything after the channel's position, byte 26
// included, though the channel has read ahead of it; the column goes on from the bytes after
// the last carriage return, and a failed copy is undone for its retry.
TEST_F(ChannelsTest, CopyRestToThePhysicalEnd) {
  std::string rest;
  for (int i = 0; i < 30000; ++i) rest += "\"card " + std::to_string(i) + "\",\x1a,2\r\n";
  // The last line is left open at two characters, so the Tab{5} below has to add two blanks. A
  // column lost in the copy would give another number of them.
  rest += "ab";
  OpenInput("\"first\"\r\n" + rest, FileEnd::kPhysical);
  channels.ReadText(1);
  channels.OpenChannel("COPY", 2, OpenMode::kOutput);
  channels.WriteFields(2, {"kept"});
  const ChannelMark start = channels.Mark(1);
  disk.FailAt(DiskOp::kWrite, DiskCondition::kIoError, 2);
  EXPECT_EQ(RaisedCode([&] { channels.CopyRest(1, 2); }), 57);
  // The failed copy has put the reader back where it stood, so the same call can simply be made
  // again.
  EXPECT_EQ(channels.Mark(1).offset, start.offset);
  channels.CopyRest(1, 2);
  EXPECT_TRUE(channels.AtEndOfFile(1));
  channels.PrintText(2, Tab{5});
  channels.CloseChannel(2);
  // The content is about half a million bytes long; comparing inside EXPECT_TRUE keeps it out of
  // the failure message.
  EXPECT_TRUE(disk.Content("/data/COPY") == "\"kept\"\r\n" + rest + "  ");
}

// The rewrite of a file from a part of it: the reader goes on reading the old bytes while its
// replacement is written, and the old file stays until the replacement is closed.
TEST_F(ChannelsTest, ReplacementOfAFileBeingRead) {
  std::string rest;
  for (int i = 0; i < 100; ++i) rest += "\"card " + std::to_string(i) + "\",1\r\n";
  const std::string old = "\"head\"\r\n" + rest + "\x1a" + "after";
  OpenInput(old);
  channels.ReadText(1);
  // Channel 2 writes the new form of the file that channel 1 still has open for input, which an
  // ordinary output open would refuse.
  channels.OpenReplacement(2, 1);
  channels.WriteFields(2, {"new head"});
  channels.CopyRest(1, 2);
  EXPECT_EQ(disk.Content(kFile), old);
  // Closing all channels completes the replacement, with the reader open until then.
  channels.CloseAllChannels();
  EXPECT_EQ(disk.Content(kFile), "\"new head\"\r\n" + rest);
  EXPECT_EQ(disk.OpenFiles(), 0);

  // Abandoned, the replacement leaves the old file.
  OpenInput(old);
  channels.OpenReplacement(2, 1);
  channels.CopyRest(1, 2);
  channels.AbandonAllChannels();
  EXPECT_EQ(disk.Content(kFile), old);
}

TEST_F(ChannelsTest, ReplacementErrors) {
  OpenInput("x");
  disk.AddFile("/data/OTHER", "y");
  channels.OpenChannel("OTHER", 3, OpenMode::kOutput);
  // In order: a channel number out of range, a reader that is not open, an output channel already
  // in use, and a reader that was opened for output.
  EXPECT_EQ(RaisedCode([&] { channels.OpenReplacement(0, 1); }), 52);
  EXPECT_EQ(RaisedCode([&] { channels.OpenReplacement(2, 4); }), 52);
  EXPECT_EQ(RaisedCode([&] { channels.OpenReplacement(3, 1); }), 55);
  EXPECT_EQ(RaisedCode([&] { channels.OpenReplacement(2, 3); }), 54);
  // Only the reader it replaces may have the file open.
  channels.OpenChannel("TWK.DAT", 4, OpenMode::kInput);
  EXPECT_EQ(RaisedCode([&] { channels.OpenReplacement(2, 1); }), 55);
  channels.CloseChannel(4);
  // An ordinary output open of a file being read is still refused.
  EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("TWK.DAT", 2, OpenMode::kOutput); }), 55);
  // Another program's lock, and a file that may not be written.
  disk.FailAt(DiskOp::kOpenForReplace, DiskCondition::kLocked);
  EXPECT_EQ(RaisedCode([&] { channels.OpenReplacement(2, 1); }), 70);
  disk.SetReadOnly(kFile);
  EXPECT_EQ(RaisedCode([&] { channels.OpenReplacement(2, 1); }), 75);
  disk.SetReadOnly(kFile, false);
  channels.OpenReplacement(2, 1);  // each failure left channel 2 free
  // While the replacement is being written, a new reader of the file is refused with error 70, not
  // 55.
  EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("TWK.DAT", 4, OpenMode::kInput); }), 70);
}

TEST_F(ChannelsTest, HostConditionsAtOpenGiveTheirCodes) {
  struct Case {
    DiskCondition condition;
    int code;
  };
  const Case cases[] = {
      {DiskCondition::kNotFound, 53},     {DiskCondition::kPathNotFound, 76},
      {DiskCondition::kAccessDenied, 75}, {DiskCondition::kWriteProtected, 70},
      {DiskCondition::kLocked, 70},       {DiskCondition::kDiskFull, 61},
      {DiskCondition::kTooManyFiles, 67}, {DiskCondition::kNotReady, 71},
      {DiskCondition::kMediaError, 72},   {DiskCondition::kWriteFault, 25},
      {DiskCondition::kNoDevice, 68},     {DiskCondition::kIoError, 57},
  };
  disk.AddFile(kFile, "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(DiskConditionName(c.condition));
    for (auto [op, mode] : {std::pair{DiskOp::kOpenForRead, OpenMode::kInput},
                            std::pair{DiskOp::kOpenForReplace, OpenMode::kOutput},
                            std::pair{DiskOp::kOpenForAppend, OpenMode::kAppend}}) {
      // The fault strikes once, at the disk operation that belongs to this mode, so the same open
      // succeeds right after it.
      disk.FailAt(op, c.condition);
      EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("TWK.DAT", 1, mode); }), c.code);
      channels.OpenChannel("TWK.DAT", 1, mode);  // the open can be tried again
      channels.CloseChannel(1);
    }
    disk.FailAt(DiskOp::kListDirectory, c.condition);
    // When the directory itself is not found, the path is what is missing, so the code is 76 and
    // not the 53 of a missing file.
    int expected = c.condition == DiskCondition::kNotFound ? 76 : c.code;
    EXPECT_EQ(RaisedCode([&] { channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput); }), expected);
  }
}

TEST_F(ChannelsTest, OpeningErrors) {
  disk.AddFile(kFile, "x");
  disk.AddFile("/data/RO.DAT", "x");
  disk.SetReadOnly("/data/RO.DAT");
  disk.AddDirectory("/data/SUB");
  // Kept open through all the cases: it makes channel 1 busy and makes opening TWK.DAT for writing
  // fail with 55.
  channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput);
  struct Case {
    const char* name;
    int channel;
    OpenMode mode;
    int code;
  };
  // The checks follow the name: an unusable channel number or empty name gives 52, a name with
  // characters that do not belong in one 64, a missing directory 76. A drive without a root gives
  // 68, as does the third printer when only two exist. Devices cannot be read or appended to,
  // which gives 54.
  const Case cases[] = {
      {"", 2, OpenMode::kInput, 52},
      {"X", 0, OpenMode::kInput, 52},
      {"X", 256, OpenMode::kOutput, 52},
      {"OTHER", 1, OpenMode::kInput, 55},
      {"TWK.DAT", 2, OpenMode::kOutput, 55},
      {"twk.dat", 2, OpenMode::kAppend, 55},
      {"MISSING.DAT", 2, OpenMode::kInput, 53},
      {"\\NODIR\\TWK.DAT", 2, OpenMode::kInput, 76},
      {"NODIR\\TWK.DAT", 2, OpenMode::kOutput, 76},
      {"B:TWK.DAT", 2, OpenMode::kInput, 68},
      {"BAD+NAME", 2, OpenMode::kInput, 64},
      {"*.DAT", 2, OpenMode::kInput, 64},
      {"RO.DAT", 2, OpenMode::kOutput, 75},
      {"RO.DAT", 2, OpenMode::kAppend, 75},
      {"SUB", 2, OpenMode::kInput, 75},
      {"LPT1:", 2, OpenMode::kInput, 54},
      {"lpt1:", 2, OpenMode::kAppend, 54},
      {"SCRN:", 2, OpenMode::kInput, 54},
      {"LPT3:", 2, OpenMode::kOutput, 68},
      {"COM1:", 2, OpenMode::kOutput, 68},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RaisedCode([&] { channels.OpenChannel(c.name, c.channel, c.mode); }), c.code);
    EXPECT_EQ(RaisedCode([&] { channels.PrintText(2, "x"); }), 52);  // nothing left open
  }
  // The same file may be open for input on several channels.
  channels.OpenChannel("TWK.DAT", 2, OpenMode::kInput);
  EXPECT_EQ(channels.ReadChars(1, 2), "x");
}

// Two codes are told apart here: 54 for an open channel whose mode does not allow the transfer,
// and 52 for a channel that is not open at all.
TEST_F(ChannelsTest, ModeAndNumberErrorsOfTransfers) {
  OpenInput("x");
  channels.OpenChannel("OUT", 2, OpenMode::kOutput);
  channels.OpenChannel("SCRN:", 3, OpenMode::kOutput);
  EXPECT_EQ(RaisedCode([&] { channels.PrintText(1, "x"); }), 54);
  EXPECT_EQ(RaisedCode([&] { channels.PrintLine(1); }), 54);
  EXPECT_EQ(RaisedCode([&] { channels.WriteFields(1, {"x"}); }), 54);
  EXPECT_EQ(RaisedCode([&] { channels.AtEndOfFile(2); }), 54);
  EXPECT_EQ(RaisedCode([&] { channels.AtEndOfFile(3); }), 54);
  EXPECT_EQ(RaisedCode([&] { channels.ReadText(2); }), 54);
  EXPECT_EQ(RaisedCode([&] { channels.ReadChars(1, 3); }), 54);
  EXPECT_EQ(RaisedCode([&] { channels.ReadNumber(9); }), 52);
  EXPECT_EQ(RaisedCode([&] { channels.AtEndOfFile(9); }), 52);
  EXPECT_EQ(RaisedCode([&] { channels.WriteFields(9, {"x"}); }), 52);
  EXPECT_EQ(RaisedCode([&] { channels.ReadChars(1, 9); }), 52);
  // Channel 7 was never open. Closing it is no error, in a list or alone, and neither is closing
  // everything twice.
  channels.CloseChannel({1, 7, 2});
  channels.CloseChannel(7);
  channels.CloseAllChannels();
  channels.CloseAllChannels();
  EXPECT_EQ(RaisedCode([&] { channels.PrintText(3, "x"); }), 52);
}

// --- DeleteFile -----------------------------------------------------------------------------

TEST_F(ChannelsTest, DeleteFileWithWildcards) {
  disk.AddFile("/data/twk.dat", "");
  disk.AddFile("/data/TWK.ENC", "");
  disk.AddFile("/data/OTHER.DAT", "");
  disk.AddFile("/data/TWK", "");
  disk.AddDirectory("/data/TWK.DIR");
  // The pattern ignores case and also matches the name without an extension, but a directory that
  // fits it is left alone.
  channels.DeleteFile("TWK.*");
  EXPECT_FALSE(disk.HasFile("/data/twk.dat"));
  EXPECT_FALSE(disk.HasFile("/data/TWK.ENC"));
  EXPECT_FALSE(disk.HasFile("/data/TWK"));
  EXPECT_TRUE(disk.HasFile("/data/OTHER.DAT"));
  EXPECT_TRUE(disk.HasDirectory("/data/TWK.DIR"));
  channels.DeleteFile("\\DATA\\?THER.DAT");
  EXPECT_FALSE(disk.HasFile("/data/OTHER.DAT"));
}

TEST_F(ChannelsTest, DeleteFileErrors) {
  disk.AddFile(kFile, "");
  disk.AddFile("/data/RO.DAT", "");
  disk.SetReadOnly("/data/RO.DAT");
  channels.OpenChannel("TWK.DAT", 1, OpenMode::kInput);
  EXPECT_EQ(RaisedCode([&] { channels.DeleteFile("NONE.*"); }), 53);
  // A missing directory counts as no match and gives 53 here, while opening a file in it gives 76.
  EXPECT_EQ(RaisedCode([&] { channels.DeleteFile("\\NODIR\\X"); }), 53);
  EXPECT_EQ(RaisedCode([&] { channels.DeleteFile("A;B"); }), 64);
  EXPECT_EQ(RaisedCode([&] { channels.DeleteFile("TWK.DAT"); }), 55);
  EXPECT_EQ(RaisedCode([&] { channels.DeleteFile("RO.DAT"); }), 75);
  // Armed while the file is still open. Removing it is tried only after the close, since an open
  // file is refused with 55.
  disk.FailAt(DiskOp::kRemoveFile, DiskCondition::kWriteProtected);
  channels.CloseAllChannels();
  EXPECT_EQ(RaisedCode([&] { channels.DeleteFile("TWK.DAT"); }), 70);
  channels.DeleteFile("TWK.DAT");
  EXPECT_FALSE(disk.HasFile(kFile));
}

// --- Printers and the screen ------------------------------------------------------------------

TEST_F(ChannelsTest, PrinterLineEndingInColumn80GetsAnEmptyLineAfterIt) {
  channels.OpenChannel("LPT1:", 2, OpenMode::kOutput);
  // The 80th character already brings a line end, so the one that PrintLine adds makes the empty
  // line.
  channels.PrintLine(2, std::string(80, 'a'));
  channels.PrintLine(2, "b");
  EXPECT_EQ(Printed(), std::string(80, 'a') + "\r\n\r\nb\r\n");
}

TEST_F(ChannelsTest, PrinterByteRules) {
  channels.OpenChannel("LPT1:", 2, OpenMode::kOutput);
  channels.PrintText(2, "abc\f\b\bd");  // form feed keeps the column, backspace takes one
  channels.PrintText(2, Tab{4});        // from column 2 to column 3: no line end
  channels.PrintText(2, "\rx\r\ny\n");  // a CR always brings its LF, never two
  // Three columns are used after "abc". The two backspaces leave one, the d makes it two, and one
  // blank reaches the tab's column. The last line feed goes out alone, without a CR.
  EXPECT_EQ(Printed(), "abc\f\b\bd \r\nx\r\ny\n");
}

// A text that does not fit the rest of the line starts a new one: 79 characters do not go into the
// 78 columns after Spc. The number formatted by Using is " 2.3"; its blank fills column 80, the
// line ends there, and the digits follow on the next line.
TEST_F(ChannelsTest, PrinterTabSpcAndFitRule) {
  channels.OpenChannel("lpt2:", 2, OpenMode::kOutput);
  channels.PrintText(2, "abcdef");
  channels.PrintText(2, Tab{3});  // past the target: line end first
  channels.PrintText(2, "x");
  channels.PrintText(2, Tab{0});  // Tab(0) and Tab(-5) act as Tab(1)
  channels.PrintText(2, "y");
  channels.PrintText(2, Tab{-5});
  channels.PrintText(2, Spc{82});               // 82 mod 80
  channels.PrintText(2, std::string(79, 'z'));  // does not fit after column 2
  channels.PrintText(2, Using{"##.#", 2.25f});  // no fit rule, but the column-80 line end
  EXPECT_EQ(Printed(2), "abcdef\r\n  x\r\ny\r\n  \r\n" + std::string(79, 'z') + " \r\n2.3");
}

TEST_F(ChannelsTest, ChannelsOnOnePrinterShareItsColumn) {
  channels.OpenChannel("LPT1:", 2, OpenMode::kOutput);
  channels.PrintText(2, std::string(70, 'a'));
  // Closing finishes the print job but not the line. The printer stays in column 71, so the 12
  // characters of the next channel do not fit and begin on a new line.
  channels.CloseChannel(2);
  channels.OpenChannel("LPT1:", 3, OpenMode::kOutput);
  channels.PrintText(3, "0123456789XY");
  EXPECT_EQ(Printed(), std::string(70, 'a') + "\r\n0123456789XY");
  EXPECT_EQ(printers.JobsFinished(1), 1);
}

TEST_F(ChannelsTest, PrinterConditionsGiveTheirCodesAtTheByte) {
  struct Case {
    PrinterCondition condition;
    int code;
  };
  const Case cases[] = {
      {PrinterCondition::kNotReady, 24}, {PrinterCondition::kOutOfPaper, 27},
      {PrinterCondition::kFault, 25},    {PrinterCondition::kUnavailable, 68},
      {PrinterCondition::kIoError, 57},
  };
  channels.OpenChannel("LPT1:", 2, OpenMode::kOutput);
  for (const auto& c : cases) {
    SCOPED_TRACE(PrinterConditionName(c.condition));
    // The fault comes after two characters have been printed. They cannot be taken back, so every
    // round leaves "ab" on the paper in front of the line that the retry prints whole.
    printers.FailSend(1, c.condition, 2);
    EXPECT_EQ(RaisedCode([&] { channels.PrintLine(2, "abcd"); }), c.code);
    channels.PrintLine(2, "abcd");  // printed again from its start
  }
  std::string each = "ab" + std::string("abcd\r\n");
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += each;
  EXPECT_EQ(Printed(), expected);
  printers.FailFinish(1, PrinterCondition::kIoError);
  // The channel stays open after a failed finish. Only the close that succeeds counts as a
  // finished job.
  EXPECT_EQ(RaisedCode([&] { channels.CloseChannel(2); }), 57);
  channels.PrintLine(2, "still open");
  channels.CloseChannel(2);
  EXPECT_EQ(printers.JobsFinished(1), 1);
}

TEST_F(ChannelsTest, ScreenIsShownBeforeAPrinterTransfer) {
  channels.OpenChannel("LPT1:", 2, OpenMode::kOutput);
  screen.PrintText("Please wait");
  // Text printed to the screen is not on the display until it is presented. The count must rise
  // with the printer transfer, without any further call to the screen.
  const int before = display.presents;
  channels.PrintLine(2, "x");
  EXPECT_GT(display.presents, before);
  EXPECT_EQ(test::RowText(display.last, 1).substr(0, 11), "Please wait");
}

TEST_F(ChannelsTest, ScreenChannelPrintsThroughTheScreen) {
  channels.OpenChannel("scrn:", 2, OpenMode::kOutput);
  channels.PrintText(2, "Card");
  channels.PrintText(2, Tab{10});
  channels.PrintLine(2, 12.0f);
  channels.WriteFields(2, {"a", 1.0f});
  // Tab{10} leaves five blanks after the four letters. The sixth is the place for the sign, which
  // a number printed without a minus keeps as a blank.
  EXPECT_EQ(test::RowText(screen.frame(), 1).substr(0, 14), "Card" + std::string(6, ' ') + "12  ");
  EXPECT_EQ(test::RowText(screen.frame(), 2).substr(0, 6), "\"a\",1 ");
  // PrintLine and WriteFields have each ended a line, so the cursor stands on the third row.
  EXPECT_EQ(screen.row(), 3);
}

}  // namespace
}  // namespace twk
