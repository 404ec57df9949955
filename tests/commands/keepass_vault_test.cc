/*
 * Checks the KeePass XML reader against the program's own export and against small databases built
 * from strings. Database, Group, Entry and Attribute nest into one another to make the XML, and
 * ReadKeePassGroup reads one group of it into cells and ignored names. The builders insert their
 * texts unescaped, and their line breaks count, because the fault cases expect exact line numbers.
 */
#include "commands/keepass_vault.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

// A database as KeePassXC exports it, cut down to what the reader looks at, around `groups`
// (the groups inside the root group).
std::string Database(const std::string& groups) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<KeePassFile>\n"
         "<Meta><RecycleBinEnabled>True</RecycleBinEnabled>"
         "<RecycleBinUUID>YmluYmluYmluYmluYmluYg==</RecycleBinUUID></Meta>\n"
         "<Root><Group><UUID>cm9vdHJvb3Ryb290cm9vdA==</UUID><Name>Root</Name>\n" +
         groups + "</Group><DeletedObjects/></Root></KeePassFile>\n";
}

// Groups share one UUID unless a test passes another; a group becomes the recycle bin by being
// given the UUID that Database names in its Meta element.
std::string Group(const std::string& name, const std::string& inside,
                  const std::string& uuid = "Z3JvdXBncm91cGdyb3VwZw==") {
  return "<Group><UUID>" + uuid + "</UUID><Name>" + name + "</Name>\n" + inside + "</Group>\n";
}

// A different valueTag puts attributes on the opening tag; the closing tag is fixed, so it must
// still open a Value element.
std::string Attribute(const std::string& key, const std::string& value,
                      const std::string& valueTag = "<Value>") {
  return "<String><Key>" + key + "</Key>" + valueTag + value + "</Value></String>\n";
}

// The History holds an older entry titled "old ...", which would turn up among the titles if the
// reader took past versions for cards. The empty UserName, URL and Notes must not be reported as
// ignored.
std::string Entry(const std::string& title, const std::string& more = "") {
  return "<Entry><UUID>ZW50cnllbnRyeWVudHJ5ZQ==</UUID>" + Attribute("Title", title) +
         Attribute("UserName", "") + Attribute("URL", "") + Attribute("Notes", "") + more +
         "<History>" + "<Entry>" + Attribute("Title", "old " + title) + "</Entry></History>" +
         "</Entry>\n";
}

// Every entry of the group and then what of them no field took.
struct GroupRead {
  std::vector<KeePassCells> entries;
  std::vector<std::string> ignored;
};

// A KeePassFault passes through to the caller whether it comes from finding the group or from
// reading an entry, so the fault cases need not know which step raises it.
GroupRead ReadKeePassGroup(const std::string& xml, std::string_view group) {
  KeePassGroup read(xml, group);
  GroupRead all;
  for (std::size_t i = 0; i < read.size(); ++i) all.entries.push_back(read.Entry(i));
  // Asked for after the loop, so that it covers what reading the entries may add.
  all.ignored = read.ignored();
  return all;
}

std::vector<std::string> Titles(const GroupRead& read) {
  std::vector<std::string> titles;
  for (const KeePassCells& entry : read.entries) titles.push_back(entry.cells[0]);
  return titles;
}

TEST(KeePassVaultTest, AnExportReadsBackAsItsCells) {
  // The values are chosen to be awkward: markup characters that need escaping, leading and
  // trailing blanks that must survive, quotes, and the bytes 1 and 127, which are glyphs in code
  // page 437 and come back as U+263A and U+2302.
  CardRecord card{"A&B <Gold>",       "4111 1111", "1/84", "  PO Box 1 ",
                  "Austin\x01TX\x7f", "\"555\"",   1500.f, .5f};
  const std::string xml =
      KeePassHead() + KeePassEntry(card) + KeePassEntry(CardRecord{}) + KeePassTail();
  // ProtectInMemory leaves the value readable in the file, unlike Protected="True", which the
  // reader refuses.
  EXPECT_NE(xml.find("<String><Key>Password</Key><Value ProtectInMemory=\"True\">4111 1111<"),
            std::string::npos);
  const GroupRead read = ReadKeePassGroup(xml, kKeePassGroup);
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].cells,
            (std::array<std::string, 8>{"A&B <Gold>", "4111 1111", "1/84", "  PO Box 1 ",
                                        "Austin\u263aTX\u2302", "\"555\"", "1500", ".5"}));
  // This number depends on how many lines KeePassHead writes before the first entry.
  EXPECT_EQ(read.entries[0].line, 11);
  // A blank record keeps its place as an entry, and its two numbers come back as "0", not as empty
  // texts.
  EXPECT_EQ(read.entries[1].cells, (std::array<std::string, 8>{"", "", "", "", "", "", "0", "0"}));
  EXPECT_TRUE(read.ignored.empty());
}

TEST(KeePassVaultTest, TheGroupIsFoundByNameOrPathOutsideTheRecycleBin) {
  const std::string bin = "YmluYmluYmluYmluYmluYg==";
  // Two groups are named TALLYWICK, but the one under the bin does not count, so the bare name is
  // not ambiguous. That inner group has the ordinary UUID: it is left out because of where it
  // lies.
  const std::string xml = Database(
      Group("Recycle Bin", Group("TALLYWICK", Entry("deleted group")) + Entry("deleted card"),
            bin) +
      Group("Finance", Group("TALLYWICK", Entry("one") + Entry("two") +
                                              Group("Inner", Entry("not directly in it")))) +
      Group("Other", Entry("three")));
  EXPECT_EQ(Titles(ReadKeePassGroup(xml, "TALLYWICK")), (std::vector<std::string>{"one", "two"}));
  // A path starts below the root group, whose own name is not part of it.
  EXPECT_EQ(Titles(ReadKeePassGroup(xml, "Finance/TALLYWICK")),
            (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(Titles(ReadKeePassGroup(xml, "Other")), (std::vector<std::string>{"three"}));
  EXPECT_EQ(Titles(ReadKeePassGroup(xml, "Finance/TALLYWICK/Inner")),
            (std::vector<std::string>{"not directly in it"}));
  // A group that exists but is empty gives no entries and no fault; only a missing one is refused.
  EXPECT_TRUE(ReadKeePassGroup(Database(Group("TALLYWICK", "")), "TALLYWICK").entries.empty());
  EXPECT_EQ(Titles(ReadKeePassGroup(Database(Entry("in the root") + Group("Other", "")), "Root")),
            (std::vector<std::string>{"in the root"}));
}

TEST(KeePassVaultTest, AttributesNoFieldTakesAreNamedOnce) {
  const std::string xml = Database(Group(
      "TALLYWICK", Entry("a", Attribute("Telephone", "555") + Attribute("Pin", "") +
                                  "<Binary><Key>scan.png</Key><Value Ref=\"0\"/></Binary>") +
                       "<Entry>" + Attribute("Title", "b") + Attribute("Notes", "kept\nelsewhere") +
                       Attribute("Pin", "1234") + Attribute("Credit line", "5000") +
                       "<String><Key>URL</Key></String>" + "</Entry>"));
  // Names come in the order they are first met. Pin is named although it is empty in the first
  // entry, and not again for the second. Notes is named only because the second entry fills it,
  // and the URL without a Value is passed over.
  const GroupRead read = ReadKeePassGroup(xml, "TALLYWICK");
  EXPECT_EQ(read.ignored, (std::vector<std::string>{"'Pin'", "attachment 'scan.png'", "'Notes'"}));
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].cells[5], "555");
  EXPECT_EQ(read.entries[1].cells[6], "5000");
}

TEST(KeePassVaultTest, AFileThatGivesNoCardsSaysWhyAndWhere) {
  const struct {
    std::string xml;
    std::string group;
    // Counted from 1; 0 marks a fault that belongs to no single line, such as a group that is
    // missing or found twice.
    int line;
    const char* reason;
  } kCases[] = {
      {"<Root/>", "TALLYWICK", 1, "not a KeePass XML file (its root element is <Root>)"},
      {"<KeePassFile><Root/></KeePassFile>", "TALLYWICK", 1,
       "a KeePass XML file without its root group"},
      {"<KeePassFile>\n<Root>", "TALLYWICK", 2, "element 'Root' is never closed"},
      {Database(Group("Cards", "")), "TALLYWICK", 0,
       "no group 'TALLYWICK' outside the recycle bin (--group NAME takes another)"},
      {Database(Group("Recycle Bin", Group("TALLYWICK", ""), "YmluYmluYmluYmluYmluYg==")),
       "TALLYWICK", 0, "no group 'TALLYWICK' outside the recycle bin (--group NAME takes another)"},
      {Database(Group("A", Group("TALLYWICK", "")) + Group("TALLYWICK", "")), "TALLYWICK", 0,
       "2 groups named 'TALLYWICK': 'A/TALLYWICK', 'TALLYWICK'; give --group the path of one"},
      {Database(Group("TALLYWICK", Entry("a", Attribute("Title", "again")))), "TALLYWICK", 10,
       "attribute 'Title' given twice in one entry"},
      {Database(Group("TALLYWICK", "<Entry><String><Value>x</Value></String></Entry>")),
       "TALLYWICK", 6, "an attribute without a <Key>"},
      {Database(
           Group("TALLYWICK", "<Entry>\n" +
                                  Attribute("Password", "c2VjcmV0", "<Value Protected=\"True\">") +
                                  "</Entry>")),
       "TALLYWICK", 7,
       "attribute 'Password' is stored encrypted (Protected=\"True\"), which only its database "
       "can read; export it again as XML from KeePassXC"},
  };
  for (const auto& c : kCases) {
    try {
      ReadKeePassGroup(c.xml, c.group);
      ADD_FAILURE() << "taken: " << c.xml;
    } catch (const KeePassFault& fault) {
      EXPECT_EQ(fault.what(), std::string(c.reason)) << c.xml;
      EXPECT_EQ(fault.line, c.line) << c.xml;
    }
  }
}

}  // namespace
}  // namespace twk
