/*
 * Turns cards into KeePass XML and reads them back. For writing, a head opens the document and its
 * groups, one entry follows per card, and a tail closes what the head opened, so the three must be
 * put out in that order. For reading, the constructor parses an outline without the entries'
 * contents, settles on exactly one group and keeps pointers to its entries, which are then read in
 * full one at a time. Names of what no card field holds gather across entries, so that list is
 * complete only after the last one.
 */
#include "commands/keepass_vault.h"

#include <algorithm>

#include "commands/xml_document.h"
#include "console/number_forms.h"
#include "platform/text/utf8_text.h"

namespace twk {

namespace {

// KeePass's own attributes of every entry, which an export of KeePassXC writes even when empty.
constexpr std::string_view kStandardKeys[] = {"UserName", "URL", "Notes"};

// A hidden value is still written as plain text. It is marked ProtectInMemory, not the Protected
// that CellsOf refuses, so an exported file can be imported again.
std::string StringElement(std::string_view key, const std::string& utf8, bool hidden) {
  return "\t\t\t\t\t<String><Key>" + XmlEscaped(key) + "</Key><Value" +
         (hidden ? " ProtectInMemory=\"True\"" : "") + ">" + XmlEscaped(utf8) +
         "</Value></String>\n";
}

// The groups of the tree below `group` whose name or path matches `wanted`, leaving out the
// recycle bin (by its UUID) and everything in it.
void FindGroups(const XmlElement& group, const std::string& path, std::string_view wanted,
                const std::string& bin,
                std::vector<std::pair<const XmlElement*, std::string>>& found) {
  // Paths leave out the root group's name, since the constructor starts with an empty path: Cards
  // inside Work below the root is "Work/Cards". The search goes on inside a group that matched, so
  // a namesake nested in it is found as well.
  for (const auto& child : group.children) {
    if (child->name != "Group") continue;
    const XmlElement* uuid = child->Child("UUID");
    if (!bin.empty() && uuid && uuid->text == bin) continue;
    const XmlElement* name = child->Child("Name");
    const std::string own = name ? name->text : "";
    const std::string childPath = path.empty() ? own : path + "/" + own;
    if (own == wanted || childPath == wanted) found.emplace_back(child.get(), childPath);
    FindGroups(*child, childPath, wanted, bin, found);
  }
}

// The recycle bin's UUID; empty when the database names none.
std::string RecycleBin(const XmlElement& file) {
  const XmlElement* meta = file.Child("Meta");
  const XmlElement* uuid = meta ? meta->Child("RecycleBinUUID") : nullptr;
  // With an empty result FindGroups leaves out no group.
  if (!uuid || uuid->text == "AAAAAAAAAAAAAAAAAAAAAA==") return "";
  return uuid->text;
}

// Keeps the order of first appearance and names a thing once, however many entries have it.
void Note(std::vector<std::string>& ignored, std::string name) {
  if (std::find(ignored.begin(), ignored.end(), name) == ignored.end()) {
    ignored.push_back(std::move(name));
  }
}

// A cell whose key the entry lacks stays empty. Keys are compared exactly, upper and lower case
// included.
KeePassCells CellsOf(const XmlElement& entry, std::vector<std::string>& ignored) {
  KeePassCells read{entry.line, {}};
  std::vector<std::string_view> seen;
  for (const auto& child : entry.children) {
    if (child->name == "Binary") {
      const XmlElement* key = child->Child("Key");
      Note(ignored, "attachment '" + (key ? key->text : "") + "'");
      continue;
    }
    if (child->name != "String") continue;
    const XmlElement* key = child->Child("Key");
    if (!key) throw KeePassFault(child->line, "an attribute without a <Key>");
    // A repeated key would otherwise silently overwrite the cell read before it.
    if (std::find(seen.begin(), seen.end(), key->text) != seen.end()) {
      throw KeePassFault(child->line, "attribute '" + key->text + "' given twice in one entry");
    }
    seen.push_back(key->text);
    const XmlElement* value = child->Child("Value");
    if (value) {
      if (const std::string* p = value->Attribute("Protected"); p && *p == "True") {
        throw KeePassFault(value->line,
                           "attribute '" + key->text +
                               "' is stored encrypted (Protected=\"True\"), which only its "
                               "database can read; export it again as XML from KeePassXC");
      }
    }
    // An attribute without a <Value> counts as an empty one.
    const std::string text = value ? value->text : "";
    const auto field = std::find(kKeePassKeys.begin(), kKeePassKeys.end(), key->text);
    if (field != kKeePassKeys.end()) {
      // A key's position in kKeePassKeys is its cell's index, which import also uses to name the
      // field at fault: the second key fills cells[1].
      read.cells[static_cast<std::size_t>(field - kKeePassKeys.begin())] = text;
    } else if (!text.empty() || std::find(std::begin(kStandardKeys), std::end(kStandardKeys),
                                          key->text) == std::end(kStandardKeys)) {
      // An empty UserName, URL or Notes passes silently, while any other unknown key is noted even
      // when empty.
      Note(ignored, "'" + key->text + "'");
    }
  }
  return read;
}

}  // namespace

// Leaves the root group and the cards' group open for the entries; KeePassTail closes both.
std::string KeePassHead() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<KeePassFile>\n"
         "\t<Meta>\n"
         "\t\t<Generator>TALLYWICK</Generator>\n"
         "\t</Meta>\n"
         "\t<Root>\n"
         "\t\t<Group>\n"
         "\t\t\t<Name>Root</Name>\n"
         "\t\t\t<Group>\n"
         "\t\t\t\t<Name>" +
         std::string(kKeePassGroup) + "</Name>\n";
}

std::string KeePassEntry(const CardRecord& card) {
  // The order must be that of kKeePassKeys, as the index picks the key. Index 1, the account
  // number, is the one marked hidden.
  const std::string* texts[] = {&card.cardName,       &card.accountNumber, &card.expirationDate,
                                &card.companyAddress, &card.cityStateZip,  &card.telephone};
  std::string entry = "\t\t\t\t<Entry>\n";
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    entry += StringElement(kKeePassKeys[i], Cp437ToUtf8(*texts[i]), i == 1);
  }
  entry += StringElement(kKeePassKeys[6], FormatWriteNumber(card.creditLine), false);
  entry += StringElement(kKeePassKeys[7], FormatWriteNumber(card.annualFee), false);
  return entry + "\t\t\t\t</Entry>\n";
}

std::string KeePassTail() {
  return "\t\t\t</Group>\n"
         "\t\t</Group>\n"
         "\t</Root>\n"
         "</KeePassFile>\n";
}

namespace {

// What an import never looks at: older versions of entries, times, auto-type, the database's
// attachments and icons (base64 that can be large).
constexpr std::string_view kUnkept[] = {"History",     "Times",      "AutoType",      "Binaries",
                                        "CustomIcons", "CustomData", "DeletedObjects"};
// The same and the entries, which are read one at a time once their group is known.
constexpr std::string_view kOutline[] = {"History",     "Times",      "AutoType",       "Binaries",
                                         "CustomIcons", "CustomData", "DeletedObjects", "Entry"};

// A function of its own because document_ is built in the initializer list; import catches
// KeePassFault around the constructor, so the XML fault is turned into one with its line kept.
XmlDocument Outline(std::string xml) {
  try {
    return XmlDocument(std::move(xml), kOutline);
  } catch (const XmlFault& fault) {
    throw KeePassFault(fault.line, fault.what());
  }
}

}  // namespace

KeePassGroup::KeePassGroup(std::string xml, std::string_view group)
    : document_(Outline(std::move(xml))) {
  const XmlElement& file = document_.root();
  if (file.name != "KeePassFile") {
    throw KeePassFault(file.line,
                       "not a KeePass XML file (its root element is <" + file.name + ">)");
  }
  const XmlElement* root = file.Child("Root");
  const XmlElement* top = root ? root->Child("Group") : nullptr;
  if (!top) throw KeePassFault(file.line, "a KeePass XML file without its root group");
  std::vector<std::pair<const XmlElement*, std::string>> found;
  // FindGroups looks only at the children of what it is given, so the top group is compared here.
  if (const XmlElement* name = top->Child("Name"); name && name->text == group) {
    found.emplace_back(top, name->text);  // the cards kept directly in the root group
  }
  FindGroups(*top, "", group, RecycleBin(file), found);
  if (found.empty()) {
    throw KeePassFault(0, "no group '" + std::string(group) +
                              "' outside the recycle bin (--group NAME takes another)");
  }
  // Taking the first would import from a group the user may not have meant. For Home/Cards and
  // Work/Cards, "Cards" fails here and "Work/Cards" finds one.
  if (found.size() > 1) {
    std::string paths;
    for (const auto& [element, path] : found) paths += (paths.empty() ? "'" : ", '") + path + "'";
    throw KeePassFault(0, std::to_string(found.size()) + " groups named '" + std::string(group) +
                              "': " + paths + "; give --group the path of one");
  }
  // Entries of subgroups are not taken. The pointers lead into document_, so they hold only as
  // long as it does.
  for (const auto& child : found.front().first->children) {
    if (child->name == "Entry") entries_.push_back(child.get());
  }
}

// `at` must be below size(), as it is not checked here. The cells are copies, so none of them
// refers to the entry's tree afterwards.
KeePassCells KeePassGroup::Entry(std::size_t at) {
  return CellsOf(*document_.Whole(*entries_[at], kUnkept), ignored_);
}

}  // namespace twk
