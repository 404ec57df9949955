#include "platform/text/cp437.h"

#include <array>

#include "platform/text/utf8.h"

namespace twk {
namespace {

// Glyphs of codes 0-31 and 128-255; 32-126 are ASCII and 127 is the house.
constexpr char16_t kLow[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                               0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                               0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                               0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by code minus 128: code 225 is entry 97, U+00DF. An entry inserted or dropped would
// shift the codes of those after it.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// ASCII look-alikes, one per code; box pieces become + - = |, shades and blocks #.
constexpr std::string_view kAscii =
    " oo******o*mf***><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><()/=o..vn2# ";
// Lookups index by an unchecked 8-bit code, so the pieces must add up to 256 characters, escapes
// such as \" counting as one.
static_assert(kAscii.size() == 256);

std::array<Utf8Bytes, 256> MakeUtf8Table() {
  std::array<Utf8Bytes, 256> table{};
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
  for (int code = 0; code < 256; ++code) table[code] = EncodeUtf8(Cp437ToUnicode(code));
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) {
  if (code < 32) return kLow[code];
  if (code == 127) return 0x2302;
  if (code < 128) return code;
  return kHigh[code - 128];
}

std::string_view Cp437Utf8(std::uint8_t code) {
  // Built once, by the first call; the views handed out point into this static storage, so they
  // outlive the call.
  static const std::array<Utf8Bytes, 256> table = MakeUtf8Table();
  return table[code].view();
}

char Cp437Ascii(std::uint8_t code) {
  return kAscii[code];
}

std::string_view Cp437Glyph(std::uint8_t code, bool utf8) {
  return utf8 ? Cp437Utf8(code) : kAscii.substr(code, 1);
}

std::optional<std::uint8_t> Cp437FromUnicode(char32_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<std::uint8_t>(ch);
  if (ch == 0x03B2) return 225;  // Greek beta, typed for the sharp s it resembles
  if (ch == 0x03BC) return 230;  // Greek mu, typed for the micro sign
  if (ch == 0x2126) return 234;  // ohm sign
  // No entry is below U+00A0, so control characters, 127 and U+0080-U+009F match nothing and end
  // as nullopt.
  for (int i = 0; i < 128; ++i) {
    if (kHigh[i] == ch) return static_cast<std::uint8_t>(128 + i);
  }
  return std::nullopt;
}

std::optional<std::uint8_t> Cp437FromGlyph(char32_t ch) {
  // No glyph of 1-31 is ASCII.
  if (ch >= 32 && ch < 127) return static_cast<std::uint8_t>(ch);
  if (ch == 0x2302) return 127;
  // Starts at 1 because code 0 shows as a space, which has already gone back as 32. U+263A, for
  // instance, gives 1.
  for (int code = 1; code < 32; ++code) {
    if (kLow[code] == ch) return static_cast<std::uint8_t>(code);
  }
  return Cp437FromUnicode(ch);
}

}  // namespace twk
