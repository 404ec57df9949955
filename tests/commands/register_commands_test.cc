/*
 * Runs whole command lines (export, import, merge and the help) against an in-memory disk, and
 * checks exit status, standard output, standard error and the bytes left in the files. The fixture
 * supplies the disk, the drives, the standard input and the two output streams. A test puts files
 * on the disk, may arm a failure or an action at a chosen disk operation, and then calls Run. The
 * helpers at namespace scope build the inputs: lines of the data file, and KeePass XML laid out so
 * that line numbers in messages can be foretold. Several tests chain commands, so a later Run
 * works on what an earlier one left on the disk.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands/register_formats.h"
#include "console/channels.h"
#include "support/command_runner.h"

namespace twk {
namespace {

using test::DiskOp;

constexpr char kHome[] = "/home/me";
constexpr char kData[] = "/home/me/TWK.DAT";

// GoogleTest builds a new fixture for each test, so a test starts with a disk that holds the
// directory /home/me and nothing a former test wrote. testing::Test has a private member named Run
// too; without the using-declaration the name would be ambiguous between the two bases and the
// tests would not compile.
struct CommandsTest : ::testing::Test, test::CommandRunner {
  using CommandRunner::Run;
  CommandsTest() {
    drives.workingDirectory = kHome;
    disk.AddDirectory(kHome);
  }
};

// A card line of the data file with `name` as its first text.
std::string Line(std::string_view name, std::string_view numbers = "1500,.5") {
  // Both texts go in as they stand, so a name with a double quote would end its field early. The
  // argument numbers carries the credit line and the annual fee with the comma between them:
  // "5000," leaves the fee blank and "," leaves both blank. With the default numbers a line is 60
  // bytes plus the name, which the tests of failures part way through a file rest on.
  return "\"" + std::string(name) +
         "\",\"4111 1111\",\"1/84\",\"PO Box 1\",\"Austin TX\",\"555\"," + std::string(numbers) +
         "\r\n";
}

// Repeats a string rather than a char, because a character such as é takes two bytes in UTF-8 and
// std::string(n, c) can repeat one byte only.
std::string Repeat(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// Every code a card text can hold, in lines of one card each, and the forms of numbers.
std::string EveryTypeableCode() {
  // Four codes are left out because a card text cannot carry them through: 0 and 255 (255 encodes
  // as 0), 26, which ends every read of the data file, and the double quote, which ends the field.
  // That leaves 252 codes.
  std::string codes;
  for (int code = 1; code < 255; ++code) {
    if (code != 26 && code != '"') codes.push_back(static_cast<char>(code));
  }
  // The codes fill seven cards, six of 40 codes and a last one of 12, where substr stops at the
  // end of the string. With the four cards below the file holds 11 cards, a number that the
  // warning about 71 cards depends on.
  std::string file;
  for (std::size_t at = 0; at < codes.size(); at += 40) file += Line(codes.substr(at, 40));
  file += Line("Austin, TX, commas", "5000,");
  file += Line("exponents", "1.234568E+07,1E-08");
  file += Line("negative", "-.05,-2.5E+20");
  file += Line("", ",");
  return file;
}

// Export takes a card of the written form straight from the register's buffer: its rows are
// those of each card read item by item, whatever the texts, numbers and places in the buffer.
TEST_F(CommandsTest, ExportRowsAreThoseOfEachCardReadItemByItem) {
  // The seed is fixed, but the standard leaves the algorithm of uniform_int_distribution to the
  // library, so another library may draw another file. That does no harm, since the expected rows
  // are worked out from the same file and not stored.
  std::mt19937 random(11);
  const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  // Most cards of codes 32-126 alone, with blanks and commas anywhere; the rest with a byte
  // outside them now and then; texts now and then longer than a block or two.
  const auto text = [&](bool ascii) {
    // The first six bytes are printable ASCII and the other four are not, so a bound of 6 keeps a
    // card within codes 32-126. Neither a double quote nor code 26 may be added here: the one
    // would end a field early and the other would end the file before the last card.
    static constexpr char kOften[] = {' ', ',', 'a', 'Z', '0', '~', '\x82', '\x7F', '\x1F', '\0'};
    const int odd = ascii ? 6 : static_cast<int>(std::size(kOften));
    std::string drawn(below(6) == 0 ? below(70) : below(20), 'x');
    for (char& b : drawn) b = below(3) == 0 ? kOften[below(odd)] : 'a' + below(26);
    return drawn;
  };
  const auto number = [&]() -> std::string {
    // Forms at the edges of number reading: leading zeros, seven digits against eight, a sign, a
    // bare fraction, an exponent and a leading blank. About one number in four is drawn from here,
    // and the others are whole numbers below 100000.
    static constexpr const char* kForms[] = {"0",    "00",      "7",        "45",
                                             "0045", "9999999", "10000000", "123456789",
                                             "-5",   ".5",      "1E+07",    " 5"};
    return below(4) ? std::to_string(below(100000)) : kForms[below(std::size(kForms))];
  };
  std::string file;
  for (int card = 0; card < 3000; ++card) {
    // Drawn once a card, so that all six texts of a card share it and about three cards in four
    // are plain ASCII throughout.
    const bool ascii = below(4) != 0;
    for (int t = 0; t < 6; ++t) file += "\"" + text(ascii) + "\",";
    file += number() + "," + number() + "\r\n";
  }
  disk.AddFile(kData, file);

  // The expected output comes from the slow way: eight reads through a channel for each card, in
  // the order of the fields in the file, each card then formatted by ExportCard. A read left out
  // or swapped would shift every later item.
  std::string want = ExportHead(ExportFormat::kCsv);
  ChannelTable channels(disk, drives);
  channels.OpenChannel(kData, 1, OpenMode::kInput);
  for (CardRecord card; !channels.AtEndOfFile(1);) {
    for (std::string* item : {&card.cardName, &card.accountNumber, &card.expirationDate,
                              &card.companyAddress, &card.cityStateZip, &card.telephone}) {
      *item = channels.ReadText(1);
    }
    card.creditLine = channels.ReadNumber(1);
    card.annualFee = channels.ReadNumber(1);
    want += ExportCard(ExportFormat::kCsv, card, false);
  }
  // The channel is closed before the command opens the same file.
  channels.CloseAllChannels();
  ASSERT_EQ(Run({"export"}), 0) << err.str();
  // Compared inside EXPECT_TRUE, so a failure does not print two strings of 3000 rows each.
  EXPECT_TRUE(out.str() == want);
}

TEST_F(CommandsTest, ExportThenImportIntoAnEmptyDirectoryGivesTheSameExport) {
  // The register gets 11 + 60 = 71 cards, then code 26 and a text behind it. The text must not
  // turn up as a 72nd card, and the warning of the import below counts the 71.
  std::string file = EveryTypeableCode();
  for (int i = 0; i < 60; ++i) file += Line("card " + std::to_string(i));
  disk.AddFile(kData, file + "\x1a\"after the end\"");
  ASSERT_EQ(Run({"export"}), 0) << err.str();
  const std::string exported = out.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_NE(exported.find("\r\ncard 59,"), std::string::npos);

  // The import goes to a directory with no register in it, so it has to create one. Comparing the
  // second export with the first then shows that nothing was lost on the way out or back,
  // including control codes, commas and blank numbers.
  disk.AddFile("/in/cards.csv", exported);
  disk.AddDirectory("/empty");
  ASSERT_EQ(Run({"import", "/in/cards.csv", "/empty/"}), 0) << err.str();
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "tallywick: warning: the register now holds 71 cards; the full-screen program lists, "
            "finds and deletes the first 50 only\n");
  ASSERT_EQ(Run({"export", "/empty/"}), 0) << err.str();
  EXPECT_EQ(out.str(), exported);
}

TEST_F(CommandsTest, KeePassExportThenImportGivesTheSameRegister) {
  // Two cards share the name "twice" and differ in their numbers, so the round trip fails if
  // entries are keyed or joined by title. The control codes matter as well: import refuses a
  // reference such as &#27;, so the export has to write those codes in another form that import
  // turns back.
  const std::string file = EveryTypeableCode() + Line("twice") + Line("twice", "1,2");
  disk.AddFile(kData, file);
  ASSERT_EQ(Run({"export", "--format", "keepass"}), 0) << err.str();
  const std::string xml = out.str();
  ASSERT_EQ(Run({"export", "--format=keepass", "--output", "/home/me/cards.xml"}), 0);
  EXPECT_EQ(disk.Content("/home/me/cards.xml"), xml);
  // The registers are compared through their CSV exports and not byte for byte, so a number may be
  // written in another form in the data file as long as it exports the same.
  ASSERT_EQ(Run({"export"}), 0);
  const std::string csv = out.str();

  disk.AddDirectory("/empty");
  ASSERT_EQ(Run({"import", "--format", "keepass", "cards.xml", "/empty/"}), 0) << err.str();
  EXPECT_EQ(out.str() + err.str(), "");
  ASSERT_EQ(Run({"export", "/empty/"}), 0) << err.str();
  EXPECT_EQ(out.str(), csv);

  // The same XML through standard input, named by "-", has to give the same register as the file
  // did. With nothing on standard input the import fails and the message says "standard input" in
  // place of a file name.
  inputs.standardInput = xml;
  disk.AddDirectory("/piped");
  ASSERT_EQ(Run({"import", "--format", "keepass", "-", "/piped/"}), 0) << err.str();
  ASSERT_EQ(Run({"export", "/piped/"}), 0) << err.str();
  EXPECT_EQ(out.str(), csv);
  inputs.standardInput = "";
  EXPECT_EQ(Run({"import", "--format", "keepass", "-", "/piped/"}), 1);
  EXPECT_EQ(err.str(), "tallywick: standard input: is empty\n");
}

// A KeePass XML file whose group `group` holds `entries`.
std::string KeePassFile(const std::string& entries, const std::string& group = "TALLYWICK") {
  return "<KeePassFile><Root><Group><Name>Root</Name>\n<Group><Name>" + group + "</Name>\n" +
         entries + "</Group></Group></Root></KeePassFile>\n";
}

std::string KeePassEntry(std::vector<std::pair<std::string, std::string>> attributes) {
  // Keys and values are not escaped, so a caller writes &amp;quot; or &amp;amp; where XML needs
  // it. The attributes are a vector of pairs and not a map, which keeps their order and lets a
  // test give the same key twice.
  std::string entry = "<Entry>";
  for (const auto& [key, value] : attributes) {
    entry += "<String><Key>" + key + "</Key><Value>" + value + "</Value></String>";
  }
  return entry + "</Entry>\n";
}

TEST_F(CommandsTest, KeePassImportTakesTheGroupsEntriesAndNamesWhatItLeavesOut) {
  // Without --group the import looks for a group named TALLYWICK, and here the only group below
  // Root is Cards, so the first run fails. The second run names the group and appends both entries
  // after the old card.
  disk.AddFile(kData, Line("old"));
  disk.AddFile("/home/me/kp.xml", KeePassFile(KeePassEntry({{"Title", "Gold"},
                                                            {"UserName", ""},
                                                            {"Notes", "PIN under the mat"},
                                                            {"Annual fee", "&amp;H10"},
                                                            {"Password", "4111"},
                                                            {"Pin", "1234"}}) +
                                                  KeePassEntry({{"Title", "bare"}}),
                                              "Cards"));
  EXPECT_EQ(Run({"import", "--format", "keepass", "kp.xml"}), 1);
  EXPECT_EQ(err.str(),
            "tallywick: kp.xml: no group 'TALLYWICK' outside the recycle bin (--group NAME takes "
            "another)\n");
  ASSERT_EQ(Run({"import", "--format", "keepass", "--group", "Cards", "kp.xml"}), 0);
  EXPECT_EQ(out.str(), "");
  // The warning gives the keys without their values, so a PIN or a note does not reach the
  // terminal. UserName has no card field either, but it is empty and so goes unmentioned.
  EXPECT_EQ(
      err.str(),
      "tallywick: warning: kp.xml: not imported, as no card field holds them: 'Notes', 'Pin'\n");
  // Title becomes the name and Password the account number. &H10 is hexadecimal and is stored as
  // 16. Fields the entry lacks become empty texts, and missing numbers become 0.
  EXPECT_EQ(disk.Content(kData), Line("old") +
                                     "\"Gold\",\"4111\",\"\",\"\",\"\",\"\",0,16\r\n"
                                     "\"bare\",\"\",\"\",\"\",\"\",\"\",0,0\r\n");
}

TEST_F(CommandsTest, AKeePassEntryACardCannotHoldWritesNothing) {
  // Where the second entry is the bad one, the first is good, which shows that import checks
  // everything before it writes. A fault in a field's value is reported by entry, line and field;
  // a fault in the XML or a repeated attribute is reported by line alone.
  const struct {
    std::string entries;
    std::string error;
  } kCases[] = {
      {KeePassEntry({{"Title", "a"}}) + KeePassEntry({{"Title", "END"}}),
       "entry 2 (line 4), Title: 'END' ends the cards at Add's prompt, so no card can be named so"},
      {KeePassEntry({{"Title", "a"}, {"Password", "&quot;1&quot;"}}),
       "entry 1 (line 3), Password: a double quote, which would end the field in the data file"},
      {KeePassEntry({{"Telephone", "\u20ac"}}),
       "entry 1 (line 3), Telephone: U+20AC '\u20ac' is not in code page 437"},
      {KeePassEntry({{"Address", "two\nlines"}}),
       "entry 1 (line 3), Address: U+000A is not in code page 437"},
      {KeePassEntry({{"Credit line", "5,000"}}),
       "entry 1 (line 3), Credit line: '5,000' is not one number"},
      {KeePassEntry({{"Title", std::string(256, 'x')}}),
       "entry 1 (line 3), Title: 256 characters, more than the 255 that a reply at the prompt "
       "holds"},
      {KeePassEntry({{"Title", "&#27;"}}),
       "line 3: character reference '&#27;', which XML does not allow"},
      {KeePassEntry({{"Title", "a"}}) + KeePassEntry({{"Title", "b"}, {"Title", "c"}}),
       "line 4: attribute 'Title' given twice in one entry"},
  };
  // The register is set up once and not renewed in the loop, so a case that wrote anything would
  // fail its own check and those of the cases after it.
  disk.AddFile(kData, Line("kept"));
  for (const auto& c : kCases) {
    disk.AddFile("/home/me/kp.xml", KeePassFile(c.entries));
    EXPECT_EQ(Run({"import", "--format", "keepass", "kp.xml"}), 1);
    EXPECT_EQ(err.str(), "tallywick: kp.xml: " + c.error + "\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(disk.Content(kData), Line("kept"));
  }
}

TEST_F(CommandsTest, ImportAppendsAfterTheCardsThere) {
  disk.AddFile(kData, Line("old"));
  // The first row covers the conversions: U+263A and é become codes 1 and 130, a quoted text keeps
  // its outer blanks, &H10 becomes 16 and the blanks around 2.5 go. The second row sits at the
  // limit: 255 é are 510 bytes but 255 characters, and 254 blanks before the 1 make 255. The name
  // End passes, though END and end are refused, and the empty fee becomes 0.
  disk.AddFile("/home/me/new.csv",
               "Name,Account Number,Expiration Date,Address,City State Zip,Telephone,"
               "Credit Line,Annual Fee\n\u263a\u00e9,\"1,2\",,\" a \",b,c,&H10, 2.5 \n"
               "End,x," +
                   Repeat("\u00e9", 255) + ",,,," + std::string(254, ' ') + "1,\r\n");
  ASSERT_EQ(Run({"import", "new.csv"}), 0) << err.str();
  EXPECT_EQ(disk.Content(kData),
            Line("old") + "\"\x01\x82\",\"1,2\",\"\",\" a \",\"b\",\"c\",16,2.5\r\n" +
                "\"End\",\"x\",\"" + std::string(255, '\x82') + "\",\"\",\"\",\"\",1,0\r\n");
}

TEST_F(CommandsTest, ABadRowWritesNothingAndNamesRowFieldAndWhy) {
  const std::string header =
      "name,account number,expiration date,address,city state zip,telephone,credit line,"
      "annual fee\r\n";
  // A valid row. After the header it is row 2, so the faulty row behind it must be reported as row
  // 3. As the first row of a file it stands for a missing header.
  const std::string good = "a,b,c,d,e,f,1,2\r\n";
  // The messages also fix which fault wins. A row of two fields with a stray quote is reported for
  // the quote and not for its count. Advice on another separator comes only when all eight header
  // names are there; "name;account number" gets the plain header message. " end" with a leading
  // blank is a valid name, so the row after it is the one reported. An unclosed quote is reported
  // at the row where it opens, though it runs to the end of the file.
  const struct {
    std::string csv;
    std::string error;
  } kCases[] = {
      {"", "is empty"},
      {"\xEF\xBB\xBF\r\n\n", "is empty"},
      {"\xFF\xFEn\0a\0", "UTF-16 text; save the file as UTF-8"},
      {"Name;Account number;Expiration date;Address;City state zip;Telephone;Credit line;"
       "Annual fee\r\na;b;c;d;e;f;1;2\r\n",
       "row 1: fields separated by ';'; save the file with commas between fields"},
      {"\"name\";\"account number\";\"expiration date\";\"address\";\"city state zip\";"
       "\"telephone\";\"credit line\";\"annual fee\"\n",
       "row 1: fields separated by ';'; save the file with commas between fields"},
      {"name\taccount number\texpiration date\taddress\tcity state zip\ttelephone\tcredit line"
       "\tannual fee\n",
       "row 1: fields separated by tabs; save the file with commas between fields"},
      {"name;account number\r\n",
       "row 1: not the header row 'name,account number,expiration date,address,"
       "city state zip,telephone,credit line,annual fee'"},
      {good,
       "row 1: not the header row 'name,account number,expiration date,address,"
       "city state zip,telephone,credit line,annual fee'"},
      {header + good + "a,b,c\r\n", "row 3: 3 fields, not 8"},
      {header + good + "\"say \"\"hi\"\"\",b,c,d,e,f,1,2\r\n",
       "row 3, name: a double quote, which would end the field in the data file"},
      {header + "a,b,c,d,e,\u2192,1,2\r\n",
       "row 2, telephone: code 26 (U+2192 '\u2192'), which ends every read of the data file"},
      {header + "a,b,c,d,\u00a0,f,1,2\r\n",
       "row 2, city state zip: code 255 (U+00A0, no-break space), which encoding turns into 0"},
      {header + "a,\u20ac,c,d,e,f,1,2\r\n",
       "row 2, account number: U+20AC '\u20ac' is not in code page 437"},
      {header + "a,b,c,d,e,f,\"5,000\",2\r\n", "row 2, credit line: '5,000' is not one number"},
      {header + "a,b,c,d,e,f,$5,2\r\n", "row 2, credit line: '$5' is not one number"},
      {header + "a,b,c,d,e,f,1,1E39\r\n",
       "row 2, annual fee: '1E39' overflows the single-precision range"},
      {header + good + "a,b\"c\r\n",
       "row 3: a double quote inside a field that does not start with one"},
      {header + "END,b,c,d,e,f,1,2\r\n",
       "row 2, name: 'END' ends the cards at Add's prompt, so no card can be named so"},
      {header + "\" end\",b,c,d,e,f,1,2\r\nend,b,c,d,e,f,1,2\r\n",
       "row 3, name: 'end' ends the cards at Add's prompt, so no card can be named so"},
      {header + "a,b,c," + std::string(256, 'x') + ",e,f,1,2\r\n",
       "row 2, address: 256 characters, more than the 255 that a reply at the prompt holds"},
      {header + "a,b,c,d," + Repeat("\u00e9", 256) + ",f,1,2\r\n",
       "row 2, city state zip: 256 characters, more than the 255 that a reply at the prompt "
       "holds"},
      {header + "a,b,c,d,e,f," + std::string(255, ' ') + "1,2\r\n",
       "row 2, credit line: 256 characters, more than the 255 that a reply at the prompt holds"},
      {header + "a,b,c,d,e,f,1,2\r\ncaf\xe9,b,c,d,e,f,1,2\r\n",
       "row 3, name: not UTF-8 text; save the file as UTF-8"},
      {header + "a,\"" + std::string(70000, 'x') + "\",c,d,e,f,1,2\r\n",
       "row 2, account number: more than the 255 characters that a reply at the prompt holds"},
      {header + good + std::string(100000, ',') + "\r\n", "row 3: 100001 fields, not 8"},
      {header + good + "\"never closes,b,c,d,e,f,1,2\r\n" + good,
       "row 3: a quoted field never closes"},
  };
  disk.AddFile(kData, Line("kept"));
  // Each case replaces in.csv and must leave the register as it was, even where a good row came
  // before the bad one.
  for (const auto& c : kCases) {
    disk.AddFile("/home/me/in.csv", c.csv);
    EXPECT_EQ(Run({"import", "in.csv"}), 1);
    EXPECT_EQ(err.str(), "tallywick: in.csv: " + c.error + "\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(disk.Content(kData), Line("kept"));
  }
}

TEST_F(CommandsTest, ImportReadsStandardInputAndSaysWhatItCannotRead) {
  const std::string csv =
      "\xEF\xBB\xBFname,account number,expiration date,address,city state zip,telephone,"
      "credit line,annual fee\r\n\"two, \u263a\",b,c,d,e,f,1,2\r\n";
  inputs.standardInput = csv;
  // The byte order mark and U+263A take three bytes each in UTF-8, so pieces of 1 and 2 split both
  // across reads. The import has to join them before it decodes.
  for (std::size_t piece : {1, 2, 7, 4096}) {
    // Emptied for each size, because import appends and the cards of the earlier rounds would
    // stay.
    disk.AddFile(kData, "");
    inputs.piece = piece;
    ASSERT_EQ(Run({"import", "-"}), 0) << piece << ": " << err.str();
    EXPECT_EQ(disk.Content(kData), "\"two, \x01\",\"b\",\"c\",\"d\",\"e\",\"f\",1,2\r\n") << piece;
  }
  inputs.standardInput = csv + "END,b,c,d,e,f,1,2\r\n";
  EXPECT_EQ(Run({"import", "-"}), 1);
  EXPECT_EQ(err.str(),
            "tallywick: standard input: row 3, name: 'END' ends the cards at Add's prompt, so no "
            "card can be named so\n");
  disk.AddDirectory("/home/me/cards");
  EXPECT_EQ(Run({"import", "cards"}), 1);
  EXPECT_EQ(err.str(), "tallywick: cards: is a directory\n");
  EXPECT_EQ(Run({"import", "missing.csv"}), 1);
  EXPECT_EQ(err.str(), "tallywick: missing.csv: no such file\n");
}

TEST_F(CommandsTest, ImportWarnsOfCardsAlreadyThereByRowAndNameOnly) {
  std::string file;
  // The twelve cards have the account number 4111 1111 from Line. The first twelve imported rows,
  // 2 to 13, have the same names with another number and draw no warning; rows 14 to 25 match in
  // both and do, although their other fields are empty.
  for (int i = 0; i < 12; ++i) file += Line("card " + std::to_string(i));
  disk.AddFile(kData, file);
  std::string csv =
      "name,account number,expiration date,address,city state zip,telephone,credit line,"
      "annual fee\r\n";
  // The same names with another number, then the same cards again.
  for (int i = 0; i < 12; ++i) csv += "card " + std::to_string(i) + ",4111 2222,,,,,,\r\n";
  for (int i = 0; i < 12; ++i) csv += "card " + std::to_string(i) + ",4111 1111,,,,,,\r\n";
  disk.AddFile("/home/me/in.csv", csv);
  ASSERT_EQ(Run({"import", "in.csv"}), 0) << err.str();
  std::string warnings;
  // Ten duplicates are named, rows 14 to 23, and the last two are summed up in one line. With 12 +
  // 24 = 36 cards the register stays below the 50 that bring the other warning.
  for (int i = 0; i < 10; ++i) {
    warnings += "tallywick: warning: row " + std::to_string(14 + i) + ": 'card " +
                std::to_string(i) + "' is already in the register with the same name and number\n";
  }
  warnings +=
      "tallywick: warning: 2 more imported cards are already in the register with the same name "
      "and number\n";
  EXPECT_EQ(err.str(), warnings);
  EXPECT_EQ(err.str().find("4111"), std::string::npos);

  // Import reads the register to find duplicates, so a register that ends inside a card stops it,
  // and the damaged file keeps its bytes.
  disk.AddFile(kData, Line("one") + "\"two\",\"cut");
  EXPECT_EQ(Run({"import", "in.csv"}), 1);
  EXPECT_EQ(err.str(),
            "tallywick: TWK.DAT: card 2: the file ends inside a card (a damaged file)\n");
  EXPECT_EQ(disk.Content(kData), Line("one") + "\"two\",\"cut");
}

TEST_F(CommandsTest, AFailedAppendLeavesTheFileAsItWas) {
  disk.AddFile(kData, Line("kept"));
  std::string csv =
      "name,account number,expiration date,address,city state zip,telephone,credit line,"
      "annual fee\r\n";
  // Each row becomes 32 bytes in the data file, so the 40 cards make 1280 bytes, enough to be
  // written in more than one piece. The failure therefore comes when part of the cards may already
  // be in the file, and the import has to take that part out again.
  for (int i = 0; i < 40; ++i) csv += "card,b,c,d,e,f,1,2\r\n";
  disk.AddFile("/home/me/in.csv", csv);
  disk.FailAt(DiskOp::kWrite, DiskCondition::kDiskFull, 2, 1, 100);
  EXPECT_EQ(Run({"import", "in.csv"}), 1);
  EXPECT_EQ(err.str(), "tallywick: TWK.DAT: no space left on the disk\n");
  EXPECT_EQ(disk.Content(kData), Line("kept"));

  // With no register there before the import, undoing it means removing the file, not leaving an
  // empty or partial one.
  disk.AddDirectory("/empty");
  disk.FailAt(DiskOp::kWrite, DiskCondition::kDiskFull, 2, 1, 100);
  EXPECT_EQ(Run({"import", "in.csv", "/empty/"}), 1);
  EXPECT_EQ(err.str(), "tallywick: /empty/TWK.DAT: no space left on the disk\n");
  EXPECT_FALSE(disk.HasFile("/empty/TWK.DAT"));
  EXPECT_EQ(disk.OpenFiles(), 0);
}

TEST_F(CommandsTest, ALockOfARunningCopyIsAClearError) {
  disk.AddFile(kData, Line("kept"));
  disk.AddFile("/home/me/in.csv",
               "name,account number,expiration date,address,city state zip,telephone,"
               "credit line,annual fee\r\n");
  // Holds the register open for append until the end of the test, as a running program would.
  // Closing it sooner would release the file and let the commands succeed.
  std::unique_ptr<DiskFile> running;
  ASSERT_EQ(disk.OpenForAppend(kData, &running), DiskCondition::kOk);
  const std::string error =
      "tallywick: TWK.DAT: in use by a running tallywick that writes it; try again when it has "
      "finished\n";
  // The CSV has a header and no cards, and the import still has to report the lock.
  EXPECT_EQ(Run({"import", "in.csv"}), 1);
  EXPECT_EQ(err.str(), error);
  EXPECT_EQ(Run({"export"}), 1);
  EXPECT_EQ(err.str(), error);
  EXPECT_EQ(out.str(), "");
}

TEST_F(CommandsTest, AReadErrorPartWayRemovesTheOutputFile) {
  std::string file;
  // Lines for "card 0" to "card 9" are 66 bytes each, so the seventh ends at byte 462 and the
  // eighth at 528. The failing read hits while the eighth is incomplete. Messages count cards from
  // 1, so "card 8" in the error is the one named "card 7".
  for (int i = 0; i < 30; ++i) file += Line("card " + std::to_string(i));
  disk.AddFile(kData, file);
  disk.AddFile("/home/me/old.csv", "old export");
  // One output name is new and the other has an older export. A failed export may neither leave
  // the new file behind nor harm the old one.
  for (const char* output : {"new.csv", "old.csv"}) {
    disk.FailAt(DiskOp::kRead, DiskCondition::kIoError, 2, 1, 0, kData);
    EXPECT_EQ(Run({"export", "--output", output}), 1);
    EXPECT_EQ(err.str(), "tallywick: TWK.DAT: card 8: input/output error\n");
  }
  // Standard output cannot be taken back, so the seven whole cards before the failure do appear
  // there, ending with the one named "card 6".
  disk.FailAt(DiskOp::kRead, DiskCondition::kIoError, 2, 1, 0, kData);
  EXPECT_EQ(Run({"export"}), 1);
  EXPECT_TRUE(out.str().ends_with("\r\ncard 6,4111 1111,1/84,PO Box 1,Austin TX,555,1500,.5\r\n"))
      << out.str();
  EXPECT_FALSE(disk.HasFile("/home/me/new.csv"));
  EXPECT_EQ(disk.Content("/home/me/old.csv"), "old export");
  EXPECT_EQ(disk.OpenFiles(), 0);

  // With no failure armed, the same export does replace the old file.
  ASSERT_EQ(Run({"export", "--output=old.csv", "--format", "json"}), 0) << err.str();
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(disk.Content("/home/me/old.csv").starts_with("[\n  {\"name\": \"card 0\""));
}

// A device that goes away part way (ENXIO, ENODEV) shares its code with a drive that is not
// mapped: the reason is the disk's own condition, not the drive's.
TEST_F(CommandsTest, AFailurePartWayGivesTheDiskOwnCondition) {
  std::string file;
  for (int i = 0; i < 30; ++i) file += Line("card " + std::to_string(i));
  disk.AddFile(kData, file);
  disk.FailAt(DiskOp::kRead, DiskCondition::kNoDevice, 2, 1, 0, kData);
  EXPECT_EQ(Run({"export", "--output", "out.csv"}), 1);
  EXPECT_EQ(err.str(), "tallywick: TWK.DAT: card 8: no such device\n");

  disk.AddFile("/home/me/in.csv",
               "name,account number,expiration date,address,city state zip,telephone,"
               "credit line,annual fee\r\ncard,b,c,d,e,f,1,2\r\n");
  // On the write side too, the message is the bare condition and not the advice to set a drive
  // variable that an unmapped drive letter gets.
  disk.FailAt(DiskOp::kWrite, DiskCondition::kNoDevice);
  EXPECT_EQ(Run({"import", "in.csv"}), 1);
  EXPECT_EQ(err.str(), "tallywick: TWK.DAT: no such device\n");
  EXPECT_EQ(disk.Content(kData), file);
  EXPECT_EQ(disk.OpenFiles(), 0);
}

TEST_F(CommandsTest, TheDataPathIsReadAsAtThePrompt) {
  disk.AddDirectory("/home/me/Cards");
  // The directory and the file are in mixed and lower case on purpose: the paths below differ in
  // case, separator, drive letter and ~, and all have to find this one file.
  disk.AddFile("/home/me/Cards/twk.dat", Line("found"));
  drives.homeDirectory = kHome;
  for (const char* path : {"cards/", "/HOME/ME/CARDS/", "C:\\home\\me\\cards\\", "~/CARDS/"}) {
    EXPECT_EQ(Run({"export", path}), 0) << path << ": " << err.str();
    EXPECT_NE(out.str().find("\r\nfound,"), std::string::npos) << path;
  }
  disk.AddFile("/home/me/in.csv",
               "name,account number,expiration date,address,city state zip,telephone,credit line,"
               "annual fee\r\nnew,b,c,d,e,f,1,2\r\n");
  ASSERT_EQ(Run({"import", "in.csv", "~/cards/"}), 0) << err.str();
  // The cards go into the existing twk.dat; a second file named TWK.DAT beside it would split the
  // register.
  EXPECT_EQ(disk.Content("/home/me/Cards/twk.dat"),
            Line("found") + "\"new\",\"b\",\"c\",\"d\",\"e\",\"f\",1,2\r\n");
  // A directory typed without its closing separator is that directory.
  disk.AddDirectory("/home/me/newcards");
  ASSERT_EQ(Run({"import", "in.csv", "newcards"}), 0) << err.str();
  EXPECT_EQ(disk.Content("/home/me/newcards/TWK.DAT"),
            "\"new\",\"b\",\"c\",\"d\",\"e\",\"f\",1,2\r\n");
  EXPECT_EQ(Run({"export", "~/Cards"}), 0) << err.str();
  EXPECT_NE(out.str().find("\r\nfound,"), std::string::npos);
  // As no directory has this name, the text is taken as a prefix and the file name is put straight
  // behind it, giving nocardsTWK.DAT.
  EXPECT_EQ(Run({"export", "nocards"}), 1);
  EXPECT_EQ(err.str(), "tallywick: nocardsTWK.DAT: no such file\n");
  EXPECT_EQ(Run({"export", "Q:"}), 1);
  EXPECT_EQ(err.str(),
            "tallywick: Q:TWK.DAT: no such drive (set TALLYWICK_DRIVE_ and the letter)\n");
}

TEST_F(CommandsTest, ADamagedFileNamesTheCard) {
  disk.AddFile(kData, Line("one") + "\"two\",\"cut");
  EXPECT_EQ(Run({"export"}), 1);
  EXPECT_EQ(err.str(),
            "tallywick: TWK.DAT: card 2: the file ends inside a card (a damaged file)\n");
  // 1E39 is above the largest single-precision value, about 3.4E38, so the card counts as damaged
  // even though its line is complete.
  disk.AddFile(kData, Line("big", "1E39,0"));
  EXPECT_EQ(Run({"export"}), 1);
  EXPECT_EQ(err.str(),
            "tallywick: TWK.DAT: card 1: a number beyond the single-precision range (a damaged "
            "file)\n");
}

// Standard output still gets every card before the damage, however each was read.
TEST_F(CommandsTest, ADamagedFileExportsTheCardsBeforeIt) {
  disk.AddFile(kData, "\"one\",\"4111\",\"1/84\",\"PO Box 1\",\"Austin, TX\",\"555\",1500,45\r\n" +
                          Line("two") + "\"three\",\"cut");
  EXPECT_EQ(Run({"export"}), 1);
  EXPECT_EQ(err.str(),
            "tallywick: TWK.DAT: card 3: the file ends inside a card (a damaged file)\n");
  // Only the city is quoted in the CSV row, as it is the only field with a comma in it.
  EXPECT_EQ(out.str(), ExportHead(ExportFormat::kCsv) +
                           "one,4111,1/84,PO Box 1,\"Austin, TX\",555,1500,45\r\n"
                           "two,4111 1111,1/84,PO Box 1,Austin TX,555,1500,.5\r\n");
  // A card read as its bare line alone, the damage far enough behind it.
  disk.AddFile(kData,
               "\"one\",\"4111\",\"1/84\",\"PO Box 1\",\"Austin, TX\",\"555\",1500,45\r\n"
               "\"two\",\"cut" +
                   std::string(100, 'x'));
  EXPECT_EQ(Run({"export"}), 1);
  EXPECT_EQ(err.str(),
            "tallywick: TWK.DAT: card 2: the file ends inside a card (a damaged file)\n");
  EXPECT_EQ(out.str(), ExportHead(ExportFormat::kCsv) +
                           "one,4111,1/84,PO Box 1,\"Austin, TX\",555,1500,45\r\n");
}

// Two shapes of name that merge takes for conflict copies of the register. The second starts with
// twk in lower case, so the match cannot depend on case.
constexpr char kSyncCopy[] = "/home/me/TWK.sync-conflict-20261225-044000-ABCDEF7.DAT";
constexpr char kCloudCopy[] = "/home/me/twk (conflicted copy 2026-12-25).dat";

TEST_F(CommandsTest, MergeAppendsWhatTheCopiesAddThenRemovesThem) {
  // A stands twice here on purpose: merge compares how often a card occurs, not just whether it
  // does. The sync copy has A three times, so one A is added. The second copy has "new" twice, and
  // by then the register has gained one from the first copy, so one more is added.
  const std::string mine = Line("A") + Line("B") + Line("A");
  disk.AddFile(kData, mine + "\x1a");
  disk.AddFile(kSyncCopy, Line("A") + Line("new") + Line("B", "1500,.75") + Line("A") + Line("A"));
  disk.AddFile(kCloudCopy, Line("new") + Line("new") + Line("later"));
  disk.AddFile("/home/me/TWK (conflicted copy).ENC", "encoded");
  const std::string plan =
      "would merge TWK.sync-conflict-20261225-044000-ABCDEF7.DAT: 3 cards to add\n"
      "  new\n"
      "  B (another card has this name and number: both kept)\n"
      "  A\n"
      "would remove TWK.sync-conflict-20261225-044000-ABCDEF7.DAT\n"
      "would merge twk (conflicted copy 2026-12-25).dat: 2 cards to add\n"
      "  new\n"
      "  later\n"
      "would remove twk (conflicted copy 2026-12-25).dat\n"
      "not merged, an encoded file: TWK (conflicted copy).ENC\n";
  ASSERT_EQ(Run({"merge", "--dry-run"}), 0) << err.str();
  EXPECT_EQ(out.str(), plan);
  // A dry run may look but not touch: no file is opened for append and none is removed.
  EXPECT_EQ(disk.Calls(DiskOp::kOpenForAppend) + disk.Calls(DiskOp::kRemoveFile), 0);

  ASSERT_EQ(Run({"merge"}), 0) << err.str();
  std::string done = plan;
  // Turns the dry run's report into the real one, so both have to name the same cards in the same
  // order. No replacement contains the text it replaces, so the inner loop comes to an end.
  for (auto [from, to] :
       {std::pair{"would merge", "merged"}, {"to add", "added"}, {"would remove", "removed"}}) {
    for (std::size_t at; (at = done.find(from)) != std::string::npos;) {
      done.replace(at, std::string_view(from).size(), to);
    }
  }
  EXPECT_EQ(out.str(), done);
  // The end mark, code 26, is gone and the new cards follow the last old card. Left in place, it
  // would hide them from every later read.
  EXPECT_EQ(disk.Content(kData),
            mine + Line("new") + Line("B", "1500,.75") + Line("A") + Line("new") + Line("later"));
  EXPECT_FALSE(disk.HasFile(kSyncCopy));
  EXPECT_FALSE(disk.HasFile(kCloudCopy));
  EXPECT_TRUE(disk.HasFile("/home/me/TWK (conflicted copy).ENC"));

  ASSERT_EQ(Run({"merge"}), 0);
  EXPECT_EQ(out.str(), "not merged, an encoded file: TWK (conflicted copy).ENC\n");
  disk.RemoveFile("/home/me/TWK (conflicted copy).ENC");
  ASSERT_EQ(Run({"merge"}), 0);
  EXPECT_EQ(out.str(), "no conflict copies beside TWK.DAT\n");
}

TEST_F(CommandsTest, AMergeRestsOnWhatItReadOfEachFile) {
  // The engine replaces the register by a rename after the merge read it: nothing is written.
  disk.AddFile(kData, Line("A"));
  disk.AddFile(kSyncCopy, Line("A") + Line("B"));
  // The register is opened for reading a second time before anything is appended, and the action
  // swaps the file at that point. The merge has to notice that this is no longer the file its plan
  // was made from, and stop.
  disk.Before(DiskOp::kOpenForRead, kData, 2,
              [&] { disk.ReplaceByRename(kData, Line("A") + Line("C")); });
  EXPECT_EQ(Run({"merge"}), 1);
  EXPECT_EQ(err.str(),
            "tallywick: TWK.DAT: changed by another program since it was read; nothing was "
            "written\n");
  EXPECT_EQ(disk.Content(kData), Line("A") + Line("C"));
  EXPECT_TRUE(disk.HasFile(kSyncCopy));

  // A copy replaced after it was read is kept, and merged the next time.
  disk.Before(DiskOp::kOpenForRead, kData, 2,
              [&] { disk.ReplaceByRename(kSyncCopy, Line("A") + Line("B") + Line("D")); });
  // The register has gained B by the time the copy proves to be changed, so the run reports the
  // merge and still exits with 1. Removing the copy would lose D, which the merge never read.
  EXPECT_EQ(Run({"merge"}), 1);
  EXPECT_EQ(out.str(),
            "merged TWK.sync-conflict-20261225-044000-ABCDEF7.DAT: 1 card added\n"
            "  B\n"
            "kept TWK.sync-conflict-20261225-044000-ABCDEF7.DAT: changed by another program "
            "since it was read; merge again\n");
  EXPECT_EQ(err.str(),
            "tallywick: TWK.sync-conflict-20261225-044000-ABCDEF7.DAT: changed by another "
            "program since it was read\n");
  EXPECT_EQ(disk.Content(kData), Line("A") + Line("C") + Line("B"));
  // B is in the register from the run before, so merging the kept copy again adds D alone.
  ASSERT_EQ(Run({"merge"}), 0) << err.str();
  EXPECT_EQ(disk.Content(kData), Line("A") + Line("C") + Line("B") + Line("D"));
  EXPECT_FALSE(disk.HasFile(kSyncCopy));
}

TEST_F(CommandsTest, AFailedMergeChangesNothing) {
  const std::string mine = Line("A");
  const struct {
    const char* what;
    DiskOp op;
    std::string path;
    const char* error;
  } cases[] = {
      {"a copy that cannot be read", DiskOp::kRead, kCloudCopy,
       "tallywick: /home/me/twk (conflicted copy 2026-12-25).dat: input/output error\n"},
      {"a register that cannot be written", DiskOp::kCommit, "",
       "tallywick: TWK.DAT: input/output error\n"},
  };
  // In the first case the other copy is readable, yet nothing of it is merged, so all copies must
  // be read before the register is written. In the second the copies must outlive a failed commit,
  // as they hold the only record of B and C. The report stays empty both times, so it may not be
  // printed before the commit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disk.AddFile(kData, mine);
    disk.AddFile(kSyncCopy, Line("B"));
    disk.AddFile(kCloudCopy, Line("C"));
    disk.FailAt(c.op, DiskCondition::kIoError, 1, 1, 0, c.path);
    EXPECT_EQ(Run({"merge"}), 1);
    EXPECT_EQ(err.str(), c.error);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(disk.Content(kData), mine);
    EXPECT_TRUE(disk.HasFile(kSyncCopy) && disk.HasFile(kCloudCopy));
  }
}

TEST_F(CommandsTest, WrongCommandLinesExit2PointingAtTheHelp) {
  // Options belong to their command, so -o is known to export and unknown to import. A long option
  // has to be written in full, and command names are case-sensitive.
  const struct {
    std::vector<std::string> args;
    const char* fault;
  } kCases[] = {
      {{"export", "--format", "xml"}, "unknown format 'xml' (csv, json, bitwarden or keepass)"},
      {{"export", "-fxml"}, "unknown format 'xml' (csv, json, bitwarden or keepass)"},
      {{"export", "a/", "b/"}, "too many arguments: 'b/'"},
      {{"export", "--verbose"}, "unknown option '--verbose'"},
      {{"export", "-v"}, "unknown option '-v'"},
      {{"export", "-o"}, "option '-o' needs a value"},
      {{"import"}, "import needs the FILE to read"},
      {{"import", "--format", "json", "x"}, "unknown import format 'json' (csv or keepass)"},
      {{"import", "-o", "x", "y"}, "unknown option '-o'"},
      {{"import", "x", "a/", "b/"}, "too many arguments: 'b/'"},
      {{"import", "--group", "Cards", "x"}, "--group is for --format keepass"},
      {{"Export"}, "unknown command 'Export'"},
      {{"merge", "--dry"}, "unknown option '--dry'"},
      {{"merge", "--dry-run", "a/", "b/"}, "too many arguments: 'b/'"},
      {{"--verbose"}, "unknown option '--verbose'"},
  };
  // No register exists in this test, so status 2 and not 1 also shows that the command line is
  // judged before the file is looked for.
  for (const auto& c : kCases) {
    EXPECT_EQ(Run(c.args), 2) << c.fault;
    EXPECT_EQ(err.str(), "tallywick: " + std::string(c.fault) +
                             "\nTry 'tallywick --help' for more information.\n");
    EXPECT_EQ(out.str(), "");
  }
}

TEST_F(CommandsTest, HelpNamesCommandsOptionsExitStatusesAndTheManual) {
  ASSERT_EQ(Run({"--help"}), 0);
  const std::string help = out.str();
  EXPECT_EQ(err.str(), "");
  for (const char* part :
       {"tallywick export [-f csv|json|bitwarden|keepass] [-o FILE] [DATA_PATH]",
        "tallywick import [-f csv|keepass] [--group NAME] FILE [DATA_PATH]",
        "tallywick seal [DATA_PATH]", "--group NAME", "tallywick merge [--dry-run] [DATA_PATH]",
        "tallywick unseal [DATA_PATH]", "-f, --format FORMAT", "-o, --output FILE", "-h, --help",
        "-V, --version", "Exit status:\n  0 ", "\n  1 ", "\n  2 ", "\n  130 ", "man tallywick\n"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // Help wins wherever it stands on the line: the last case names a file x that does not exist and
  // still succeeds.
  const std::vector<std::string> kAskedLater[] = {
      {"-h"}, {"export", "--help"}, {"import", "x", "-h"}};
  for (const auto& args : kAskedLater) {
    EXPECT_EQ(Run(args), 0) << args.back();
    EXPECT_EQ(out.str(), help) << args.back();
  }
}

TEST_F(CommandsTest, OneLetterOptionsAreTheLongOnes) {
  disk.AddFile(kData, Line("one"));
  ASSERT_EQ(Run({"export", "--format", "json", "--output", "long.json"}), 0) << err.str();
  // The value of a one-letter option may be joined to it, as in -oshort.json, or follow as the
  // next argument.
  ASSERT_EQ(Run({"export", "-f", "json", "-oshort.json"}), 0) << err.str();
  EXPECT_EQ(disk.Content("/home/me/short.json"), disk.Content("/home/me/long.json"));
  EXPECT_TRUE(disk.Content("/home/me/short.json").starts_with("["));
}

// An output that takes nothing, as /dev/full: every write fails with ENOSPC.
struct FullOutput : std::streambuf {
  // With no buffer set, a single character put to the stream comes here, while a run of characters
  // goes to xsputn, so both have to fail. Each sets errno first, because the expected message
  // takes its reason from there. The inherited sync reports success, so a flush alone would not
  // show the failure.
  int_type overflow(int_type) override {
    errno = ENOSPC;
    return traits_type::eof();
  }
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = ENOSPC;
    return 0;
  }
};

TEST_F(CommandsTest, AnOutputThatFailsIsAFailureNamingTheReason) {
  disk.AddFile(kData, Line("one"));
  const std::vector<std::string> kCommandLines[] = {
      {"--help"}, {"--version"}, {"export"}, {"export", "-f", "bitwarden"}, {"export", "-o", "-"}};
  for (const auto& args : kCommandLines) {
    // The command is run through RunCommandLine directly, since it needs this stream as its
    // output. That bypasses Run, so err is emptied by hand, or the text of the case before would
    // stay in it.
    FullOutput full;
    std::ostream to(&full);
    err.str("");
    CommandHost host{disk, drives, to, err};
    EXPECT_EQ(RunCommandLine(args, host), 1) << args[0];
    EXPECT_EQ(err.str(), "tallywick: write error: No space left on device\n") << args[0];
  }
}

}  // namespace
}  // namespace twk
