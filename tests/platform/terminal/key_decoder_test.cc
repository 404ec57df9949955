/*
 * Feeds byte strings, as terminals send them for keys, into KeyDecoder and compares the PC key
 * events that come out. Feed takes the bytes, Next hands out finished events, Pending tells that
 * an unfinished sequence is held, and Timeout settles what is held once the wait is long enough. A
 * KeyEvent carries either a character in ch or, with ch zero, an extended key in scan. Options
 * given to the constructor change how some bytes and sequences are read.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/terminal/key_maps.h"

namespace twk {
namespace {

std::vector<KeyEvent> Drain(KeyDecoder& d) {
  std::vector<KeyEvent> keys;
  while (std::optional<KeyEvent> k = d.Next()) keys.push_back(*k);
  return keys;
}

// Uses default options and no Timeout, so a sequence left unfinished gives no event here.
std::vector<KeyEvent> Decode(std::string_view bytes) {
  KeyDecoder d;
  d.Feed(bytes);
  return Drain(d);
}

KeyEvent Ext(int scan) {
  return {0, static_cast<unsigned char>(scan)};
}
KeyEvent Ch(int ch) {
  return {static_cast<unsigned char>(ch), 0};
}

// Turns events into text, which gives gtest something readable to print on a mismatch: Ext(72)
// becomes {0,72} and Ch(13) becomes {13,0}.
std::string Show(const std::vector<KeyEvent>& keys) {
  std::string s;
  for (KeyEvent k : keys) s += "{" + std::to_string(k.ch) + "," + std::to_string(k.scan) + "}";
  return s;
}

// The terminal name only labels a failure; the decoder is not told it. Sequences of all these
// families must therefore decode side by side under the default options.
struct SequenceCase {
  const char* terminal;
  const char* bytes;
  int scan;
};

// The number after the semicolon is 1 plus the modifiers: Shift 1, Alt 2, Ctrl 4. So Left (75)
// with 5 is Ctrl+Left (115), with 3 Alt+Left (155), and with 2 still 75, as Shift changes nothing
// there. 7 is Ctrl and Alt together, where Alt wins: Right gives 157.
TEST(KeyDecoderTest, SequencesOfEachTerminalFamily) {
  const SequenceCase cases[] = {
      // xterm, normal and application cursor mode, with modifiers
      {"xterm", "\x1b[A", 72},
      {"xterm", "\x1b[B", 80},
      {"xterm", "\x1b[C", 77},
      {"xterm", "\x1b[D", 75},
      {"xterm", "\x1bOA", 72},
      {"xterm", "\x1bOD", 75},
      {"xterm", "\x1b[H", 71},
      {"xterm", "\x1b[F", 79},
      {"xterm", "\x1bOH", 71},
      {"xterm", "\x1bOF", 79},
      {"xterm", "\x1b[1;5D", 115},
      {"xterm", "\x1b[1;5C", 116},
      {"xterm", "\x1b[1;5H", 119},
      {"xterm", "\x1b[1;5F", 117},
      {"xterm", "\x1b[1;3D", 155},
      {"xterm", "\x1b[1;2D", 75},
      {"xterm", "\x1b[1;7C", 157},
      {"xterm", "\x1b[6;5~", 118},
      {"xterm", "\x1b[5;5~", 132},
      {"xterm", "\x1bOP", 59},
      {"xterm", "\x1bOS", 62},
      {"xterm", "\x1b[15~", 63},
      {"xterm", "\x1b[21~", 68},
      {"xterm", "\x1b[23~", 133},
      {"xterm", "\x1b[24~", 134},
      {"xterm", "\x1b[1;2P", 84},
      {"xterm", "\x1b[1;5P", 94},
      {"xterm", "\x1b[1;3P", 104},
      {"xterm", "\x1b[24;5~", 138},
      {"xterm", "\x1b[2~", 82},
      {"xterm", "\x1b[3~", 83},
      {"xterm", "\x1b[3;5~", 147},
      {"xterm", "\x1b[5~", 73},
      {"xterm", "\x1b[6~", 81},
      {"xterm", "\x1b[Z", 15},
      {"xterm", "\x1bO5D", 115},
      // VT220 and the Linux console
      {"vt220", "\x1b[1~", 71},
      {"vt220", "\x1b[4~", 79},
      {"vt220", "\x1b[11~", 59},
      {"vt220", "\x1b[14~", 62},
      {"linux", "\x1b[[A", 59},
      {"linux", "\x1b[[E", 63},
      {"linux", "\x1b[17~", 64},
      {"linux", "\x1b[1~", 71},
      {"linux", "\x1b[4~", 79},
      // rxvt
      {"rxvt", "\x1b[7~", 71},
      {"rxvt", "\x1b[8~", 79},
      {"rxvt", "\x1bOd", 115},
      {"rxvt", "\x1bOc", 116},
      {"rxvt", "\x1b[7^", 119},
      {"rxvt", "\x1b[8^", 117},
      {"rxvt", "\x1b[6^", 118},
      {"rxvt", "\x1b[d", 75},
      {"rxvt", "\x1b[2$", 82},
      {"rxvt", "\x1b[11^", 94},
      {"rxvt", "\x1b\x1b[D", 155},
      {"rxvt", "\x1b\x1bOP", 104},
      // tmux (TERM screen or tmux-256color)
      {"tmux", "\x1b[1~", 71},
      {"tmux", "\x1b[4~", 79},
      {"tmux", "\x1bOA", 72},
      {"tmux", "\x1b[1;5D", 115},
      {"tmux", "\x1b[1;5C", 116},
      {"tmux", "\x1b[4;5~", 117},
      {"tmux", "\x1b[1;5F", 117},
      {"tmux", "\x1bOP", 59},
      {"tmux", "\x1b[1;5B", 145},
      // st outside application keypad mode
      {"st", "\x1b[4h", 82},
      {"st", "\x1b[L", 146},
      {"st", "\x1b[P", 83},
      {"st", "\x1b[M", 147},
      {"st", "\x1b[2K", 83},
      {"st", "\x1b[4~", 79},
      {"st", "\x1b[J", 117},
      {"st", "\x1b[K", 79},
      {"st", "\x1b[2J", 71},
  };
  for (const SequenceCase& c : cases) {
    // Leaves out the first Esc, which would otherwise reach the terminal that shows the failure.
    EXPECT_EQ(Show({Ext(c.scan)}), Show(Decode(c.bytes))) << c.terminal << " " << c.bytes + 1;
  }
}

// Holds the decoder to the table behind KeySequences(): each sequence listed must give the code
// that PcScanCode() computes for its key and modifiers, so an entry the decoder cannot read fails
// here.
TEST(KeyDecoderTest, EveryGeneratedSequenceDecodesToItsKey) {
  for (const KeySequence& k : KeySequences()) {
    EXPECT_EQ(Show({Ext(PcScanCode(k.key, k.modifiers))}), Show(Decode(k.sequence)))
        << k.sequence.substr(1);
  }
}

TEST(KeyDecoderTest, CharacterKeys) {
  struct {
    // Where a hex digit follows the Esc the literal is split in two, because "\x1ba" would be read
    // as one escape with the value 0x1ba.
    const char* bytes;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"\r", {Ch(13)}},
      {"\n", {Ch(10)}},  // Ctrl+J
      {"\t", {Ch(9)}},
      {"\x7f", {Ch(8)}},
      {"\x08", {Ch(8)}},
      {"\x03", {Ch(3)}},
      {"\x01\x1a", {Ch(1), Ch(26)}},
      {" 7aZ", {Ch(32), Ch('7'), Ch('a'), Ch('Z')}},
      {"\xc3\xa9", {Ch(130)}},                     // é
      {"\xe2\x95\x94", {Ch(201)}},                 // ╔
      {"\xe2\x82\xac", {kNoPcKey}},                // € has no code
      {"\xf0\x9f\x98\x80x", {kNoPcKey, Ch('x')}},  // nor an emoji; the rest is kept
      {"\xff\xc3x", {Ch('x')}},                    // invalid UTF-8 dropped
      {"\xe0\x80\xaf", {}},                        // overlong form
      {"\x1b"
       "a",
       {Ext(30)}},  // Alt+A
      {"\x1b"
       "9",
       {Ext(128)}},             // Alt+9
      {"\x1b\x7f", {Ext(14)}},  // Alt+Backspace
      {"\x1b!", {Ch(27), Ch('!')}},
      {"\x1b[A\x1b[B", {Ext(72), Ext(80)}},  // type-ahead keeps its order
      {"a\x1b[1;5Db", {Ch('a'), Ext(115), Ch('b')}},
  };
  // A valid character without a code page 437 counterpart still gives one event, kNoPcKey;
  // malformed UTF-8 gives none. The bytes e0 80 af spell '/' (0x2f) in three bytes instead of one,
  // which UTF-8 forbids.
  for (const auto& c : cases) EXPECT_EQ(Show(c.keys), Show(Decode(c.bytes))) << c.bytes;
}

// The numeric keypad in application mode gives the characters of the PC keypad's keys.
TEST(KeyDecoderTest, ApplicationKeypad) {
  // The final letter is the character's code plus 0x40: 'j' (0x6a) stands for '*' (0x2a), 'p'
  // (0x70) for '0' (0x30) and 'M' (0x4d) for 13, Enter.
  struct {
    const char* bytes;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"\x1bOM", {Ch(13)}},
      {"\x1bOj", {Ch('*')}},
      {"\x1bOk", {Ch('+')}},
      {"\x1bOl", {Ch(',')}},
      {"\x1bOm", {Ch('-')}},
      {"\x1bOn", {Ch('.')}},
      {"\x1bOo", {Ch('/')}},
      {"\x1bOp", {Ch('0')}},
      {"\x1bOq", {Ch('1')}},
      {"\x1bOr", {Ch('2')}},
      {"\x1bOs", {Ch('3')}},
      {"\x1bOt", {Ch('4')}},
      {"\x1bOu", {Ch('5')}},
      {"\x1bOv", {Ch('6')}},
      {"\x1bOw", {Ch('7')}},
      {"\x1bOx", {Ch('8')}},
      {"\x1bOy", {Ch('9')}},
      {"\x1b\x1bOM", {Ext(28)}},  // Alt+Enter
      {"\x1bOq\x1bOp\x1bOM", {Ch('1'), Ch('0'), Ch(13)}},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.keys), Show(Decode(c.bytes))) << c.bytes + 1;
}

// alacritty's keypad Enter sends a line feed, the byte of Ctrl+J: under its TERM it is Enter.
TEST(KeyDecoderTest, ALineFeedIsEnterWhereTheTerminalSaysSo) {
  KeyDecoder alacritty({.lineFeedIsEnter = true});
  alacritty.Feed("12\n\r\x1b[2~");
  EXPECT_EQ(Show({Ch('1'), Ch('2'), Ch(13), Ch(13), Ext(82)}), Show(Drain(alacritty)));  // Ins
  EXPECT_EQ(Show({Ch(10)}), Show(Decode("\n")));
}

// After 27 come the modifier number and the character's code. Modifier 6 is 1 + Shift + Ctrl, so
// 65 ('A') gives Ctrl+A, code 1, the same as 5 with 97 ('a'). A modifier out of range, a missing
// code or a combination without a PC key yields no event, not even kNoPcKey.
TEST(KeyDecoderTest, XtermModifiedCharacterKeys) {
  struct {
    const char* bytes;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"\x1b[27;5;13~", {Ch(10)}},  // Ctrl+Enter
      {"\x1b[27;2;13~", {Ch(13)}},  // Shift+Enter
      {"\x1b[27;3;13~", {Ext(28)}},
      {"\x1b[27;5;9~", {Ext(148)}},  // Ctrl+Tab
      {"\x1b[27;2;9~", {Ext(15)}},
      {"\x1b[27;5;127~", {Ch(127)}},
      {"\x1b[27;3;127~", {Ext(14)}},
      {"\x1b[27;5;97~", {Ch(1)}},
      {"\x1b[27;6;65~", {Ch(1)}},
      {"\x1b[27;5;50~", {Ext(3)}},
      {"\x1b[27;5;54~", {Ch(30)}},
      {"\x1b[27;3;97~", {Ext(30)}},
      {"\x1b[27;2;33~", {Ch('!')}},
      {"\x1b[27;5;49~x", {Ch('x')}},  // Ctrl+1: no PC key
      {"\x1b[27;5;44~", {}},
      {"\x1b[27;99;13~", {}},
      {"\x1b[27;5~", {}},
      {"\x1b\x1b[27;5;13~", {Ext(28)}},  // Alt added by a leading Esc
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.keys), Show(Decode(c.bytes))) << c.bytes + 1;
}

// Here the key's code comes first, then the modifiers, then u. In 133 the excess over 1 is 132 =
// 128 + 4, Num Lock and Ctrl. An empty key code drops the sequence but not the x typed after it.
TEST(KeyDecoderTest, KittyKeyboardProtocol) {
  struct {
    const char* bytes;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"\x1b[13;5u", {Ch(10)}},                             // Ctrl+Enter
      {"\x1b[13;2u", {Ch(13)}},    {"\x1b[27u", {Ch(27)}},  // Esc, told at once
      {"\x1b[99;5u", {Ch(3)}},     {"\x1b[97;3u", {Ext(30)}},
      {"\x1b[97;4u", {Ext(30)}},   {"\x1b[106;5u", {Ch(10)}},
      {"\x1b[9;2u", {Ext(15)}},    {"\x1b[127;5u", {Ch(127)}},
      {"\x1b[127;3u", {Ext(14)}},  {"\x1b[50;5u", {Ext(3)}},
      {"\x1b[57414u", {Ch(13)}},                                // keypad Enter
      {"\x1b[57414;5u", {Ch(10)}}, {"\x1b[57423u", {Ext(71)}},  // the keypad with Num Lock off
      {"\x1b[57424u", {Ext(79)}},  {"\x1b[57424;5u", {Ext(117)}},
      {"\x1b[57417u", {Ext(75)}},  {"\x1b[57426u", {Ext(83)}},
      {"\x1b[57425u", {Ext(82)}},  {"\x1b[57422u", {Ext(81)}},
      {"\x1b[57400;133u", {}},                             // Ctrl+keypad 1 with Num Lock: no PC key
      {"\x1b[57358u", {}},                                 // Caps Lock
      {"\x1b[32;5u", {}},          {"\x1b[P", {Ext(59)}},  // F1, which st's Delete is not here
      {"\x1b[S", {Ext(62)}},       {"\x1b[1;5P", {Ext(94)}},
      {"\x1b[;5ux", {Ch('x')}},
  };
  for (const auto& c : cases) {
    // With this option \x1b[P is F1 (59); without it the same bytes are Delete (83), as checked
    // after the loop.
    KeyDecoder d({.kittyKeys = true});
    d.Feed(c.bytes);
    EXPECT_EQ(Show(c.keys), Show(Drain(d))) << c.bytes + 1;
  }
  EXPECT_EQ(Show({Ext(83)}), Show(Decode("\x1b[P")));  // elsewhere st's Delete
}

// A sequence has to be consumed up to its end even when it means nothing, or its last characters
// would arrive as typed keys. A control byte inside it ends it early and is then read by itself:
// Ctrl+C counts, and a new Esc starts the next sequence.
TEST(KeyDecoderTest, UnknownAndBrokenSequencesAreDroppedWhole) {
  struct {
    const char* bytes;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"\x1b[99~x", {Ch('x')}},
      {"\x1b[200~y", {Ch('y')}},
      {"\x1b[?1;2cz", {Ch('z')}},
      {"\x1b[E", {}},             // keypad 5
      {"\x1b[1;5\x03", {Ch(3)}},  // broken by a control byte that then counts
      {"\x1b[\x1b[A", {Ext(72)}},
      {"\x1bOz", {}},
      // a late answer to the colour question at start
      {"\x1bP1$r0;38:2::1:2:3m\x1b\\x", {Ch('x')}},
      {"\x1bP0$r\x1b\\y", {Ch('y')}},
      {"\x1bPx", {Ext(25), Ch('x')}},  // Alt+P
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.keys), Show(Decode(c.bytes))) << c.bytes + 1;
}

TEST(KeyDecoderTest, SplitAcrossReadsStillDecodes) {
  const char* whole[] = {"\x1b[1;5D",    "\x1b[24~",   "\x1bOP",
                         "\xe2\x95\x94", "\x1b\x1b[C", "\x1b[[B"};
  for (const char* w : whole) {
    std::string bytes = w;
    std::vector<KeyEvent> expected = Decode(bytes);
    // The loop below expects nothing before the last byte, which only holds for input that makes a
    // single event.
    ASSERT_EQ(1u, expected.size()) << bytes;
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      KeyDecoder d;
      d.Feed(bytes.substr(0, cut));
      EXPECT_TRUE(Drain(d).empty());
      EXPECT_TRUE(d.Pending());
      // One millisecond short of the limit, so the part that is held must survive and join the
      // rest.
      d.Timeout(KeyDecoder::kEscapeTimeoutMs - 1);
      d.Feed(bytes.substr(cut));
      EXPECT_EQ(Show(expected), Show(Drain(d))) << bytes << " cut " << cut;
      EXPECT_FALSE(d.Pending());
    }
  }
}

TEST(KeyDecoderTest, LoneEscapeAfterTheTimeout) {
  KeyDecoder d;
  d.Feed("\x1b");
  EXPECT_TRUE(d.Pending());
  // 49 and 50 stand on either side of the limit: the first leaves the Esc held, the second
  // releases it as a key.
  d.Timeout(49);
  EXPECT_TRUE(Drain(d).empty());
  d.Timeout(50);
  EXPECT_EQ(Show({Ch(27)}), Show(Drain(d)));
  EXPECT_FALSE(d.Pending());

  // Two Escs pressed quickly may be the start of Alt with a sequence; alone, both arrive.
  d.Feed("\x1b\x1b");
  EXPECT_TRUE(Drain(d).empty());
  d.Timeout(50);
  EXPECT_EQ(Show({Ch(27), Ch(27)}), Show(Drain(d)));

  // A truncated sequence gives no key at all; what follows decodes normally.
  d.Feed("\x1b[1;");
  d.Timeout(50);
  EXPECT_TRUE(Drain(d).empty());
  EXPECT_FALSE(d.Pending());
  // The truncated sequence is gone, so this bracket is a character and does not continue anything.
  d.Feed("[");
  EXPECT_EQ(Show({Ch('[')}), Show(Drain(d)));

  // Nothing held: the timeout has nothing to resolve, and Esc then a key needs no wait.
  d.Timeout(1000);
  EXPECT_TRUE(Drain(d).empty());
  d.Feed("\x1b\r");
  EXPECT_EQ(Show({Ext(28)}), Show(Drain(d)));
}

// Esc P opens a terminal report but is also Alt+P. Bytes that could still become a report are
// held, and when the time runs out they turn into Alt+P followed by the rest as characters: \x1bP1
// gives scan 25, then '1'.
TEST(KeyDecoderTest, AltPAloneIsNotHeldAsAReport) {
  for (const char* bytes : {"\x1bP", "\x1bP1", "\x1bP0$"}) {
    KeyDecoder d;
    d.Feed(bytes);
    EXPECT_TRUE(Drain(d).empty()) << bytes + 1;
    d.Timeout(KeyDecoder::kEscapeTimeoutMs);
    std::vector<KeyEvent> keys = {Ext(25)};
    for (const char* c = bytes + 2; *c; ++c) keys.push_back(Ch(*c));
    EXPECT_EQ(Show(keys), Show(Drain(d))) << bytes + 1;
    EXPECT_FALSE(d.Pending());
  }
}

TEST(KeyDecoderTest, Latin1WhenNotUtf8) {
  KeyDecoder d({.utf8 = false});
  // Each byte is a whole character here; read as UTF-8, e9 would open a three-byte sequence and
  // swallow what follows.
  d.Feed("\xe9\xa4x");  // é, ¤ (none in code page 437), x
  EXPECT_EQ(Show({Ch(130), kNoPcKey, Ch('x')}), Show(Drain(d)));
}

}  // namespace
}  // namespace twk
