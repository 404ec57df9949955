#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>

namespace twk {
namespace {

// Entries of ncurses' base terminfo set, as this system's database gives them.
TEST(TerminfoTest, ReadsEraseAndRepeatFromTheEntry) {
  struct Case {
    const char* term;
    bool bce;
    const char* clear;
    bool ech, rep;
  } cases[] = {
      {"xterm-256color", true, "\x1b[H\x1b[2J", true, true},
      {"rxvt-unicode-256color", true, "\x1b[H\x1b[2J", true, false},
      {"linux", true, "\x1b[H\x1b[J", true, false},
      {"tmux-256color", false, "\x1b[H\x1b[J", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    TerminalCapabilities caps = ReadTerminfo(c.term);
    EXPECT_EQ(c.bce, caps.backgroundErase);
    EXPECT_EQ(c.clear, caps.clearScreen);
    EXPECT_EQ("\x1b[K", caps.eraseLine);
    EXPECT_EQ(c.ech, caps.eraseChars.present());
    EXPECT_EQ(c.rep, caps.repeatLast.present());
    EXPECT_EQ(c.rep, caps.repeatsAnyGlyph);
    std::string out;
    if (c.ech) caps.eraseChars.AppendTo(out, 12);
    if (c.rep) caps.repeatLast.AppendTo(out, 5);
    EXPECT_EQ(std::string(c.ech ? "\x1b[12X" : "") + (c.rep ? "\x1b[4b" : ""), out);
  }
}

TEST(TerminfoTest, UnknownEntryGivesNothingAndPaddingIsLeftOut) {
  EXPECT_EQ(TerminalCapabilities{}, ReadTerminfo("no-such-terminal-here"));
  EXPECT_EQ(TerminalCapabilities{}, ReadTerminfo(""));
  TerminalCapabilities vt100 = ReadTerminfo("vt100");  // el is "\E[K$<3>"
  EXPECT_EQ("\x1b[K", vt100.eraseLine);
  EXPECT_EQ("\x1b[H\x1b[J", vt100.clearScreen);
}

TEST(TerminfoTest, CountIsFoundAmongOtherDigits) {
  struct Case {
    const char *first, *second;  // expansions for 1000 and 2000
    const char* want;            // the sequence for 7, empty when not derived
  } cases[] = {
      {"\x1b[1000X", "\x1b[2000X", "\x1b[7X"},
      {"\x1b[999b", "\x1b[1999b", "\x1b[6b"},
      {"\x1b[1;1000X", "\x1b[1;2000X", "\x1b[1;7X"},  // a fixed digit before the count
      {"\x1b[1000;1000X", "\x1b[2000;2000X", ""},     // the count twice: not this form
      {"\x1b[X", "\x1b[X", ""},
      {"\x1b[1000X", "\x1b[3000X", ""},  // does not follow the count
      {"\x1b[500X", "\x1b[1000X", ""},   // far from the count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    CountedSequence s = DeriveCounted(c.first, 1000, c.second, 2000);
    std::string out;
    if (s.present()) s.AppendTo(out, 7);
    EXPECT_EQ(c.want, out);
  }
}

}  // namespace
}  // namespace twk
