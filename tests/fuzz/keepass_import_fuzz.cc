// Any bytes as a KeePass XML file to import: reading it gives entries or a fault at a line
// within the text; a document that reads, written again element by element, reads back as the
// same tree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/keepass_vault.h"
#include "commands/xml_document.h"

namespace {

using namespace twk;

void Check(bool ok) {
  if (!ok) std::abort();
}

// `text` escaped so that no line end or tab is read back changed.
std::string Escaped(std::string_view text) {
  std::string escaped;
  for (char c : XmlEscaped(text)) {
    if (c == '\t' || c == '\n' || c == '\r') {
      escaped += "&#" + std::to_string(static_cast<int>(c)) + ";";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string Written(const XmlElement& element) {
  std::string xml = "<" + element.name;
  for (const auto& [key, value] : element.attributes)
    xml += " " + key + "=\"" + Escaped(value) + "\"";
  xml += ">" + Escaped(element.text);
  for (const auto& child : element.children) xml += Written(*child);
  return xml + "</" + element.name + ">";
}

bool Same(const XmlElement& a, const XmlElement& b) {
  if (a.name != b.name || a.attributes != b.attributes || a.text != b.text ||
      a.children.size() != b.children.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    if (!Same(*a.children[i], *b.children[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n' || c == '\r';
  try {
    KeePassGroup read(text, kKeePassGroup);
    for (std::size_t i = 0; i < read.size(); ++i) {
      const KeePassCells entry = read.Entry(i);
      Check(entry.line >= 1 && static_cast<std::size_t>(entry.line) <= lines);
    }
  } catch (const KeePassFault& fault) {
    Check(fault.line >= 0 && static_cast<std::size_t>(fault.line) <= lines);
  }
  std::unique_ptr<XmlElement> root;
  try {
    root = ParseXml(text);
  } catch (const XmlFault&) {
    return 0;
  }
  Check(Same(*root, *ParseXml(Written(*root))));
  return 0;
}
