/*
 * Feeds small documents to ParseXml and checks the tree it returns or the XmlFault it throws,
 * whose reason and line a user would see. The first test covers what is accepted and the next two
 * what is refused. The last two check that named elements can be dropped and that XmlEscaped
 * undoes what the parser decodes.
 */
#include "commands/xml_document.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

// The byte order mark, comments and processing instructions leave no trace in the tree. CR LF and
// a lone CR become a line feed in text, a tab in an attribute becomes a blank, and a CDATA section
// joins the text around it with its markup taken literally.
TEST(XmlDocumentTest, ReadsElementsTextAndAttributesAsXmlDefinesThem) {
  const auto root = ParseXml(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<!-- a comment -->\n"
      "<File a='1' b = \"x&amp;&quot;y\tz\">\r\n"
      "  <Value>&lt;&#65;&#x263A;&gt; two\r\nlines\rend</Value>\n"
      "  <Empty/><?pi anything?>\n"
      "  <Value Protected=\"False\"><![CDATA[<raw> & ]]>kept<!-- no --></Value>\n"
      "</File >\n<!-- after -->\n");
  EXPECT_EQ(root->name, "File");
  EXPECT_EQ(*root->Attribute("a"), "1");
  EXPECT_EQ(*root->Attribute("b"), "x&\"y z");
  EXPECT_EQ(root->Attribute("c"), nullptr);
  ASSERT_EQ(root->children.size(), 3u);
  EXPECT_EQ(root->children[0]->text, "<A\u263a> two\nlines\nend");
  EXPECT_EQ(root->children[0]->line, 4);
  EXPECT_EQ(root->children[1]->name, "Empty");
  EXPECT_EQ(root->children[1]->text, "");
  EXPECT_EQ(root->children[2]->text, "<raw> & kept");
  EXPECT_EQ(root->children[2]->line, 8);
  EXPECT_EQ(root->Child("Value"), root->children[0].get());
  EXPECT_EQ(root->Child("Missing"), nullptr);
}

TEST(XmlDocumentTest, RefusesWhatIsNotWellFormedWithItsLine) {
  const struct {
    std::string xml;
    int line;
    const char* reason;
  } kCases[] = {
      {"", 1, "no root element"},
      {"text<a/>", 1, "text before the root element"},
      {"<a/><b/>", 1, "more after the root element"},
      {"<a>\n<b></a>", 2, "end tag of another element than 'b'"},
      {"<a>\n<b>", 2, "element 'b' is never closed"},
      {"<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", 1,
       "a document type declaration, which this reader does not take"},
      {"<a>&nbsp;</a>", 1, "undefined entity '&nbsp;'"},
      {"<a>AT&T</a>", 1, "'&' that begins no reference"},
      {"<a>&#27;</a>", 1, "character reference '&#27;', which XML does not allow"},
      {"<a>&#xD800;</a>", 1, "character reference '&#xD800;', which XML does not allow"},
      {"<a>&#x;</a>", 1, "character reference '&#x;', which XML does not allow"},
      {"<a>&#4294967361;</a>", 1, "character reference '&#4294967361;', which XML does not allow"},
      {"<a>&#1a;</a>", 1, "a malformed character reference '&#1a;'"},
      {"<a>\n\x1b[2J</a>", 2, "control character 27, which XML does not allow"},
      {"<a b=\"1\" b=\"2\"/>", 1, "attribute 'b' given twice"},
      {"<a b=\"<\"/>", 1, "'<' inside an attribute value"},
      {"<a b=1/>", 1, "an attribute value in quotes expected"},
      {"<a b=\"1\"c=\"2\"/>", 1, "a blank expected before an attribute"},
      {"<a><!-- x -- y --></a>", 1, "'--' inside a comment"},
      {"<a>]]></a>", 1, "']]>' in text"},
      {"<a><![CDATA[never</a>", 1, "a CDATA section that never ends"},
      {"<a><!ELEMENT a ANY></a>", 1, "a declaration inside an element"},
      {"<1a/>", 1, "a name expected"},
  };
  for (const auto& c : kCases) {
    try {
      ParseXml(c.xml);
      // Reached only when ParseXml did not throw, so a document wrongly accepted fails its row.
      ADD_FAILURE() << "taken: " << c.xml;
    } catch (const XmlFault& fault) {
      EXPECT_EQ(fault.what(), std::string(c.reason)) << c.xml;
      EXPECT_EQ(fault.line, c.line) << c.xml;
    }
  }
}

TEST(XmlDocumentTest, ADeepDocumentIsRefusedNotFollowedDown) {
  std::string deep;
  // A parser that called itself for each level would run out of stack here. The reason checked
  // below proves that the depth limit stopped it, not the missing end tags.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  try {
    ParseXml(deep);
    ADD_FAILURE() << "taken";
  } catch (const XmlFault& fault) {
    EXPECT_EQ(fault.what(), std::string("elements nested deeper than 200"));
  }
}

TEST(XmlDocumentTest, UnkeptElementsAreCheckedButHoldNothing) {
  constexpr std::string_view kUnkept[] = {"History"};
  const auto root =
      ParseXml("<e><History>old<Entry><v>1</v></Entry></History><v>2</v></e>", kUnkept);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0]->name, "History");
  EXPECT_EQ(root->children[0]->text, "");
  EXPECT_TRUE(root->children[0]->children.empty());
  EXPECT_EQ(root->children[1]->text, "2");
  // Dropped content is still parsed, so an undefined entity inside it makes the whole document
  // fail.
  EXPECT_THROW(ParseXml("<e><History><v>&bad;</v></History></e>", kUnkept), XmlFault);
}

TEST(XmlDocumentTest, EscapedTextReadsBackAsItself) {
  // The text already holds an escaped ampersand, which must be escaped once more to &amp;amp; or
  // it would read back as a bare ampersand. The apostrophe stays as it is, since the attributes
  // below are in double quotes.
  const std::string text = "a&b<c>d\"e'f \u263a &amp;";
  EXPECT_EQ(XmlEscaped(text), "a&amp;b&lt;c&gt;d&quot;e'f \u263a &amp;amp;");
  EXPECT_EQ(ParseXml("<v x=\"" + XmlEscaped(text) + "\">" + XmlEscaped(text) + "</v>")->text, text);
  EXPECT_EQ(*ParseXml("<v x=\"" + XmlEscaped(text) + "\"/>")->Attribute("x"), text);
}

}  // namespace
}  // namespace twk
