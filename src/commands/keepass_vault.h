#pragma once
// A register as a KeePass 2 XML file, the one form that KeePassXC's command line imports and
// exports whole (its CSV has no custom attributes): a group of entries, one per card, the name
// as the Title, the account number as the Password, the other fields as custom attributes.

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "commands/xml_document.h"
#include "records/card_table.h"

namespace twk {

// The attribute of each field of a card, in the data file's order.
inline constexpr std::array<std::string_view, 8> kKeePassKeys = {
    "Title",          "Password",  "Expiration date", "Address",
    "City State Zip", "Telephone", "Credit line",     "Annual fee"};

// The group that an export puts the cards in and an import takes them from.
inline constexpr std::string_view kKeePassGroup = "TALLYWICK";

// An export is KeePassHead, KeePassEntry for each card in file order, then KeePassTail. Texts
// are their code page 437 glyphs, numbers their written form. No UUIDs and no times: KeePassXC
// gives them at import, and two exports of one register are the same bytes.
std::string KeePassHead();
std::string KeePassEntry(const CardRecord& card);
std::string KeePassTail();

// One entry of the group, as UTF-8 values of kKeePassKeys ("" for an attribute it lacks).
struct KeePassCells {
  int line = 0;  // of its <Entry> tag
  std::array<std::string, 8> cells;
};

// What the file cannot give, at `line` (0 when it is about the file as a whole).
struct KeePassFault : std::runtime_error {
  KeePassFault(int line, const std::string& reason) : std::runtime_error(reason), line(line) {}
  int line;
};

// The entries directly in group `group` of the KeePass 2 XML document `xml`: the group named so
// (the root group too), or reached by the path of names below the root ("Cards/TALLYWICK"),
// outside the recycle bin. Older versions of an entry (its History) are no entries. The
// document is kept as text and each entry read from it when asked for, so that the entries'
// trees never take memory together.
class KeePassGroup {
 public:
  // Throws KeePassFault for a document that is not such XML and a group that is missing or
  // named more than once.
  KeePassGroup(std::string xml, std::string_view group);

  std::size_t size() const { return entries_.size(); }
  // Entry `at` (below size()). Throws KeePassFault for an attribute given twice and a value
  // stored encrypted (Protected="True"), which only its database can read.
  KeePassCells Entry(std::size_t at);
  // The attributes and attachments of the entries read so far that no field takes, each once,
  // in order of first appearance; KeePass's own UserName, URL and Notes only where they hold
  // something.
  const std::vector<std::string>& ignored() const { return ignored_; }

 private:
  XmlDocument document_;
  std::vector<const XmlElement*> entries_;
  std::vector<std::string> ignored_;
};

}  // namespace twk
