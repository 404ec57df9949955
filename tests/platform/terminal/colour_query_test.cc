/*
 * Checks how a terminal's answers to a colour question are judged and told apart from keys typed
 * while waiting. ReportsDirectColour accepts a rendition report only if the colour 1, 2, 3 comes
 * back as direct RGB. DirectColourReply takes bytes until the reply ending in c arrives, then
 * gives the verdict and the typed rest.
 */
#include "platform/terminal/colour_query.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

TEST(ColourQueryTest, RenditionReports) {
  struct {
    const char* reply;
    bool direct;
  } cases[] = {
      {"0;38:2::1:2:3m", true},  // xterm: colon form, empty colour space
      {"38:2:1:2:3m", true},     // kitty
      {"0;38;2;1;2;3m", true},
      {"0;1;38:2::1:2:3;48:5:4m", true},
      {"0;38;5;16m", false},  // approximated to a palette colour
      {"0;38:2::1:2:4m", false},
      {"38:2:::1:2:3m", false},
      {"0;38;2;1;2m", false},
      {"0m", false},
      {"38:2::1:2:3", false},  // no final m
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.direct, ReportsDirectColour(c.reply)) << c.reply;
}

TEST(ColourQueryTest, AnswersAreToldFromTypedKeysInEveryChunking) {
  struct {
    const char* bytes;
    bool direct;
    const char* typed;
  } cases[] = {
      {"\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b[?64;1;2;6;9;15;18;21;22c", true, ""},
      {"a\x1bP1$r38:2:1:2:3m\x1b\\\x1b[A\x1b[?62;c", true, "a\x1b[A"},
      {"\x1bP0$r\x1b\\\x1b[?65;1;9c", false, ""},  // VTE: "invalid request"
      {"\x1bP1$r0;38;5;16m\x1b\\\x1b[?1;2c", false, ""},
      {"\x1b[?1;2c", false, ""},  // the colour question went unanswered
      {"\x1bOPx\x1b\x1b[?6c", false, "\x1bOPx\x1b"},
  };
  for (const auto& c : cases) {
    std::string bytes = c.bytes;
    // Cuts at each position, both ends included. Feed may report done only on the final c, so just
    // the uncut string finishes in the first call.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      DirectColourReply reply;
      bool done = reply.Feed(bytes.substr(0, cut));
      EXPECT_EQ(cut == bytes.size(), done) << bytes << " cut " << cut;
      if (!done) {
        EXPECT_TRUE(reply.Feed(bytes.substr(cut))) << bytes << " cut " << cut;
      }
      EXPECT_EQ(c.direct, reply.trueColor()) << bytes << " cut " << cut;
      EXPECT_EQ(c.typed, reply.typed()) << bytes << " cut " << cut;
    }
  }
}

TEST(ColourQueryTest, TimeUpKeepsWhatWasHeldAsTyped) {
  DirectColourReply reply;
  // Could be the start of an answer, so Feed cannot settle it; Finish gives it back unchanged as
  // typed input.
  EXPECT_FALSE(reply.Feed("q\x1b[1;5"));
  reply.Finish();
  EXPECT_FALSE(reply.trueColor());
  EXPECT_EQ("q\x1b[1;5", reply.typed());
}

}  // namespace
}  // namespace twk
