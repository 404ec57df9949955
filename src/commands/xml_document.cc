/*
 * Parses an XML text into a tree of elements by recursive descent, and escapes text for writing
 * XML. XmlDocument first drops a byte order mark and evens out the line ends; a Reader then walks
 * that text with a byte position and a line number, which its methods share and move forward. The
 * first fault throws and ends the reading. Elements remember their offset, so one whose content
 * was dropped can be parsed again later from the same text.
 */
#include "commands/xml_document.h"

#include <algorithm>
#include <cstdint>

#include "platform/text/utf8.h"

namespace twk {

namespace {

// Deeper documents are refused rather than read with an ever deeper stack.
constexpr int kMaxDepth = 200;

// CR is not listed because WithLineFeeds has replaced it before a Reader sees the text.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Bytes from 0x80 up count as name bytes, so names in UTF-8 pass without being decoded.
bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A scalar value that XML allows in a document.
bool IsXmlCharacter(std::uint32_t ch) {
  // The gaps between the ranges leave out the surrogates D800 to DFFF and the values FFFE and
  // FFFF.
  return ch == 0x9 || ch == 0xA || ch == 0xD || (ch >= 0x20 && ch <= 0xD7FF) ||
         (ch >= 0xE000 && ch <= 0xFFFD) || (ch >= 0x10000 && ch <= 0x10FFFF);
}

// Holds views of the text and of the `unkept` names, not copies, so both must outlive it. The
// elements it returns own their strings and do not depend on it.
class Reader {
 public:
  // Reads `text` from byte `at`, which is on line `line`.
  Reader(std::string_view text, std::span<const std::string_view> unkept, std::size_t at = 0,
         int line = 1)
      : text_(text), unkept_(unkept), at_(at), line_(line) {}

  std::unique_ptr<XmlElement> Document() {
    // The blank after "<?xml" tells the declaration from an instruction such as
    // "<?xml-stylesheet", which is left to SkipMisc.
    if (Ahead("<?xml") && at_ + 5 < text_.size() && IsBlank(text_[at_ + 5])) Skip("?>", true);
    SkipMisc();
    if (Ahead("<!DOCTYPE")) Fail("a document type declaration, which this reader does not take");
    if (!Ahead("<")) Fail(at_ == text_.size() ? "no root element" : "text before the root element");
    std::unique_ptr<XmlElement> root = Element(0, true);
    SkipMisc();
    if (at_ != text_.size()) Fail("more after the root element");
    return root;
  }

  // The element that starts at the reader, with all it holds.
  std::unique_ptr<XmlElement> WholeElement() { return Element(0, true); }

 private:
  [[noreturn]] void Fail(const std::string& reason) const { throw XmlFault(line_, reason); }

  // Near the end of the text substr gives a shorter view, which compares unequal, so callers need
  // no length check of their own. It does need `at_` to be no greater than the text's size.
  bool Ahead(std::string_view what) const { return text_.substr(at_, what.size()) == what; }

  // Moves past `n` bytes, counting lines.
  void Advance(std::size_t n) {
    // The caller must know that `n` bytes are there, as the end is not tested. Moves that may
    // cross a line feed have to go through here, or the line numbers in faults and elements go
    // wrong.
    for (std::size_t end = at_ + n; at_ < end; ++at_) {
      if (text_[at_] == '\n') ++line_;
    }
  }

  void Expect(std::string_view what) {
    if (!Ahead(what)) Fail("'" + std::string(what) + "' expected");
    Advance(what.size());
  }

  void SkipBlanks() {
    while (at_ < text_.size() && IsBlank(text_[at_])) Advance(1);
  }

  // Moves past the next `end`; the text before it is checked for characters XML refuses.
  // Returns that text.
  std::string_view Through(std::string_view end, const char* what) {
    const std::size_t found = text_.find(end, at_);
    if (found == std::string::npos) Fail(std::string(what) + " that never ends");
    const std::string_view inside = std::string_view(text_).substr(at_, found - at_);
    // Checked before the position moves, so a fault here names the line where the section begins,
    // not the line of the bad byte.
    for (char c : inside) CheckByte(c);
    Advance(inside.size() + end.size());
    return inside;
  }

  void Skip(std::string_view end, bool declaration) {
    Through(end, declaration ? "a declaration" : "a processing instruction");
  }

  void CheckByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass without being decoded.
    if (byte < 0x20 && byte != '\t' && byte != '\n') {
      Fail("control character " + std::to_string(byte) + ", which XML does not allow");
    }
  }

  // Comments, processing instructions and blanks between elements.
  void SkipMisc() {
    for (;;) {
      SkipBlanks();
      if (Ahead("<!--")) {
        Comment();
      } else if (Ahead("<?")) {
        Advance(2);
        Skip("?>", false);
      } else {
        return;
      }
    }
  }

  void Comment() {
    Advance(4);
    const std::string_view inside = Through("-->", "a comment");
    // Through stops at the first "-->", so a comment closed by "--->" leaves a '-' at the end of
    // `inside`; the second test refuses that form.
    if (inside.find("--") != std::string_view::npos || inside.ends_with('-')) {
      Fail("'--' inside a comment");
    }
  }

  std::string Name() {
    if (at_ >= text_.size() || !IsNameStart(text_[at_])) Fail("a name expected");
    const std::size_t start = at_;
    while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
    // `at_` is moved directly above, without Advance, because a name cannot hold a line feed.
    return std::string(text_.substr(start, at_ - start));
  }

  // The character that the reference at `&` stands for, appended to `out`.
  void Reference(std::string& out) {
    // Steps over the '&'; `at_` then stays at the start of the name until the reference is
    // accepted, and the final Advance also takes the semicolon.
    Advance(1);
    // No reference is longer than "#x10FFFF"; the search stops there, not at the text's end.
    const std::size_t semicolon = text_.substr(at_, 12).find(';');
    if (semicolon == std::string_view::npos) Fail("'&' that begins no reference");
    const std::string_view name = text_.substr(at_, semicolon);
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, ch] : kEntities) {
      if (name == entity) {
        out += ch;
        Advance(name.size() + 1);
        return;
      }
    }
    if (!name.starts_with('#')) Fail("undefined entity '&" + std::string(name) + ";'");
    const bool hex = name.starts_with("#x");
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t ch = 0;
    // For "#x41" the digits give 4, then 4 * 16 + 1 = 65, the letter A. Only a small x marks
    // hexadecimal: in "#X41" the X is taken as a digit and refused.
    for (char d : digits) {
      int value = -1;
      if (d >= '0' && d <= '9') value = d - '0';
      if (hex && d >= 'a' && d <= 'f') value = d - 'a' + 10;
      if (hex && d >= 'A' && d <= 'F') value = d - 'A' + 10;
      if (value < 0) Fail("a malformed character reference '&" + std::string(name) + ";'");
      ch = std::min<std::uint32_t>(ch * (hex ? 16 : 10) + static_cast<std::uint32_t>(value),
                                   0x110000);  // beyond every character, and never wrapping
    }
    if (digits.empty() || !IsXmlCharacter(ch)) {
      Fail("character reference '&" + std::string(name) + ";', which XML does not allow");
    }
    AppendUtf8(out, ch);
    Advance(name.size() + 1);
  }

  void Attributes(XmlElement& element) {
    for (;;) {
      // Remembered to see whether any blank was skipped. In a="1"b="2" nothing separates the two,
      // so the second attribute is refused, while a tag that ends right after its name or a value
      // is fine.
      const std::size_t before = at_;
      SkipBlanks();
      // The end of the tag is left unread, because Element has to tell "/>" from ">".
      if (Ahead("/>") || Ahead(">")) return;
      if (at_ == before) Fail("a blank expected before an attribute");
      std::string name = Name();
      SkipBlanks();
      Expect("=");
      SkipBlanks();
      if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) {
        Fail("an attribute value in quotes expected");
      }
      const char quote = text_[at_];
      Advance(1);
      std::string value;
      for (;;) {
        if (at_ >= text_.size()) Fail("an attribute value that never ends");
        const char c = text_[at_];
        if (c == quote) break;
        if (c == '<') Fail("'<' inside an attribute value");
        if (c == '&') {
          Reference(value);
          continue;
        }
        CheckByte(c);
        // A literal tab or line feed becomes a space, but one written as a reference, such as
        // "&#10;", is appended by Reference and stays as it is.
        value += IsBlank(c) ? ' ' : c;
        Advance(1);
      }
      Advance(1);
      // Attribute returns a pointer, so an earlier attribute with an empty value is found as well.
      if (element.Attribute(name)) Fail("attribute '" + name + "' given twice");
      element.attributes.emplace_back(std::move(name), std::move(value));
    }
  }

  // The element at the reader; when not `keep`, only checked (its text and children are not kept).
  std::unique_ptr<XmlElement> Element(int depth, bool keep) {
    // The root has depth 0, so depth 200 is still read and 201 is refused. The test comes before
    // anything else, as each level is a recursive call.
    if (depth > kMaxDepth) Fail("elements nested deeper than " + std::to_string(kMaxDepth));
    auto element = std::make_unique<XmlElement>();
    element->line = line_;
    // Taken before the '<' is consumed, since XmlDocument::Whole starts a new Reader exactly here.
    element->offset = at_;
    Expect("<");
    element->name = Name();
    Attributes(*element);
    // Decided after the attributes are read, so an unkept element still has its name, attributes,
    // line and offset. Once false it is handed down, and the whole subtree goes unkept whatever
    // its names.
    keep = keep && std::find(unkept_.begin(), unkept_.end(), element->name) == unkept_.end();
    // Gives Reference somewhere to write in an unkept element, whose references are still checked.
    std::string ignored;
    std::string& text = keep ? element->text : ignored;
    if (Ahead("/>")) {
      Advance(2);
      return element;
    }
    Expect(">");
    for (;;) {
      if (at_ >= text_.size()) Fail("element '" + element->name + "' is never closed");
      const char c = text_[at_];
      if (c == '&') {
        Reference(text);
      } else if (c != '<') {
        if (Ahead("]]>")) Fail("']]>' in text");
        CheckByte(c);
        if (keep) text += c;
        Advance(1);
      } else if (Ahead("</")) {
        Advance(2);
        // The names must match exactly, in case too. The recursion pairs the tags, so in an a
        // holding an open b, the end tag of a is a fault.
        if (Name() != element->name)
          Fail("end tag of another element than '" + element->name + "'");
        SkipBlanks();
        Expect(">");
        return element;
      } else if (Ahead("<!--")) {
        Comment();
      } else if (Ahead("<![CDATA[")) {
        Advance(9);
        // CDATA content is taken as it stands: "&amp;" inside it remains five characters.
        const std::string_view inside = Through("]]>", "a CDATA section");
        if (keep) text += inside;
      } else if (Ahead("<?")) {
        Advance(2);
        Skip("?>", false);
      } else if (Ahead("<!")) {
        Fail("a declaration inside an element");
      } else {
        // Children of an unkept element are parsed for their faults and then freed at the end of
        // this block.
        std::unique_ptr<XmlElement> child = Element(depth + 1, keep);
        if (keep) element->children.push_back(std::move(child));
      }
    }
  }

  std::string_view text_;
  std::span<const std::string_view> unkept_;
  std::size_t at_ = 0;
  int line_ = 1;
};

// `text` with CR LF and lone CR as LF, as an XML processor reads line ends, in place.
std::string WithLineFeeds(std::string text) {
  // `to` never gets ahead of `i`, so no byte is overwritten before it is read. "a CR LF b CR c",
  // six bytes without the blanks, becomes five with two line feeds.
  std::size_t to = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      text[to++] = text[i];
    } else {
      text[to++] = '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  text.resize(to);
  return text;
}

}  // namespace

const std::string* XmlElement::Attribute(std::string_view wanted) const {
  for (const auto& [key, value] : attributes) {
    if (key == wanted) return &value;
  }
  return nullptr;
}

const XmlElement* XmlElement::Child(std::string_view wanted) const {
  // Looks at direct children, not at deeper descendants.
  for (const auto& child : children) {
    if (child->name == wanted) return child.get();
  }
  return nullptr;
}

XmlDocument::XmlDocument(std::string text, std::span<const std::string_view> unkept) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  // Stored before parsing, because element offsets count in this changed text and Whole reads from
  // it again.
  text_ = WithLineFeeds(std::move(text));
  root_ = Reader(text_, unkept).Document();
}

std::unique_ptr<XmlElement> XmlDocument::Whole(const XmlElement& element,
                                               std::span<const std::string_view> unkept) const {
  // `element` must come from this document, as its offset is used unchecked. Depth counts from 0
  // again, and an element whose own name is in this `unkept` comes back without content once more.
  // The stored tree is not used, so this also works after TakeRoot.
  return Reader(text_, unkept, element.offset, element.line).WholeElement();
}

std::unique_ptr<XmlElement> ParseXml(std::string text, std::span<const std::string_view> unkept) {
  // The document and its text end with this statement; the tree stays valid because it holds no
  // views into them.
  return XmlDocument(std::move(text), unkept).TakeRoot();
}

std::string XmlEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // One pass over the input, so the '&' of an inserted reference is not escaped again, while an
  // "&lt;" already in the input becomes "&amp;lt;". Apostrophes are left alone, so attribute
  // values must be written in double quotes.
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace twk
