#pragma once
// A small, strict reader of XML documents as password managers write them: elements, attributes,
// text, the five predefined entities and character references, comments, processing
// instructions and CDATA. A document type declaration is refused, so no entity can be defined
// and no outside file is ever read.

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace twk {

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;  // the character data directly inside, references resolved, joined
  std::vector<std::unique_ptr<XmlElement>> children;
  int line = 0;            // where its start tag begins, 1 for the first line
  std::size_t offset = 0;  // of its start tag in the document's text, line ends read as LF

  // The value of attribute `name`; nullptr when it has none.
  const std::string* Attribute(std::string_view name) const;
  // The first child named `name`; nullptr when there is none.
  const XmlElement* Child(std::string_view name) const;
};

// Text that is not well-formed XML, or XML this reader does not take, at `line`.
struct XmlFault : std::runtime_error {
  XmlFault(int line, const std::string& reason) : std::runtime_error(reason), line(line) {}
  int line;
};

// The root element of the UTF-8 document `text` (a leading byte order mark is skipped). Line
// ends are read as XML reads them: CR LF and CR become LF. Elements named in `unkept` are
// checked as the rest but kept without their text and children, so that parts of no interest
// take no memory. Throws XmlFault for anything that is not well-formed, a character XML does not
// allow (a control character, also as a reference), an undefined entity, and a document type
// declaration.
std::unique_ptr<XmlElement> ParseXml(std::string text,
                                     std::span<const std::string_view> unkept = {});

// A document kept with its text, so that an element read without its content (see ParseXml's
// `unkept`) can be read whole later, one at a time: the memory of a large document's parts is
// then never needed at once.
class XmlDocument {
 public:
  // Reads `text` as ParseXml does. Throws XmlFault.
  explicit XmlDocument(std::string text, std::span<const std::string_view> unkept = {});

  const XmlElement& root() const { return *root_; }
  std::unique_ptr<XmlElement> TakeRoot() { return std::move(root_); }
  // `element` of this document read again with its text and children, but for elements named
  // in `unkept`.
  std::unique_ptr<XmlElement> Whole(const XmlElement& element,
                                    std::span<const std::string_view> unkept = {}) const;

 private:
  std::string text_;
  std::unique_ptr<XmlElement> root_;
};

// `text` as XML character data and attribute values: & < > and " as references.
std::string XmlEscaped(std::string_view text);

}  // namespace twk
