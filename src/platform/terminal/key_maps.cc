/*
 * Translates terminal sequences into keys, and keys or characters with modifiers into the PC's key
 * events. The sequence templates are expanded once into a list, which LookUpSequence indexes; the
 * decoder then turns a found entry into a scan code with PcScanCode. Character keys from the
 * keypad, modifyOtherKeys or kitty end in PcCharacterKey, which asks AltScanCode when Alt is held.
 * The tables are constant, and the list and its index are built on first use and not changed
 * afterwards.
 */
#include "platform/terminal/key_maps.h"

#include <unordered_map>

namespace twk {
namespace {

struct Template {
  std::string_view sequence;  // '_' is the modifier digit
  PcKey key;
  int modifiers;
};

using K = PcKey;

// The decoder tries prefixes from three bytes up and takes the first that matches, so no entry may
// be shorter than three bytes or be the beginning of another: the longer one would never be found.
constexpr Template kMaps[] = {
    // xterm and tmux, normal and application cursor modes
    {"\x1b[A", K::kUp, 0},
    {"\x1b[B", K::kDown, 0},
    {"\x1b[C", K::kRight, 0},
    {"\x1b[D", K::kLeft, 0},
    {"\x1b[H", K::kHome, 0},
    {"\x1b[F", K::kEnd, 0},
    {"\x1bOA", K::kUp, 0},
    {"\x1bOB", K::kDown, 0},
    {"\x1bOC", K::kRight, 0},
    {"\x1bOD", K::kLeft, 0},
    {"\x1bOH", K::kHome, 0},
    {"\x1bOF", K::kEnd, 0},
    {"\x1bOP", K::kF1, 0},
    {"\x1bOQ", K::kF2, 0},
    {"\x1bOR", K::kF3, 0},
    {"\x1bOS", K::kF4, 0},
    {"\x1b[Z", K::kShiftTab, 0},
    {"\x1b[1;_A", K::kUp, 0},
    {"\x1b[1;_B", K::kDown, 0},
    {"\x1b[1;_C", K::kRight, 0},
    {"\x1b[1;_D", K::kLeft, 0},
    {"\x1b[1;_H", K::kHome, 0},
    {"\x1b[1;_F", K::kEnd, 0},
    {"\x1b[1;_P", K::kF1, 0},
    {"\x1b[1;_Q", K::kF2, 0},
    {"\x1b[1;_R", K::kF3, 0},
    {"\x1b[1;_S", K::kF4, 0},
    // older xterm and screen put the modifier after SS3
    {"\x1bO_A", K::kUp, 0},
    {"\x1bO_B", K::kDown, 0},
    {"\x1bO_C", K::kRight, 0},
    {"\x1bO_D", K::kLeft, 0},
    {"\x1bO_P", K::kF1, 0},
    {"\x1bO_Q", K::kF2, 0},
    {"\x1bO_R", K::kF3, 0},
    {"\x1bO_S", K::kF4, 0},
    // VT220 editing keypad and function keys (also the Linux console, rxvt and tmux)
    {"\x1b[1~", K::kHome, 0},
    {"\x1b[2~", K::kInsert, 0},
    {"\x1b[3~", K::kDelete, 0},
    {"\x1b[4~", K::kEnd, 0},
    {"\x1b[5~", K::kPageUp, 0},
    {"\x1b[6~", K::kPageDown, 0},
    {"\x1b[11~", K::kF1, 0},
    {"\x1b[12~", K::kF2, 0},
    {"\x1b[13~", K::kF3, 0},
    {"\x1b[14~", K::kF4, 0},
    {"\x1b[15~", K::kF5, 0},
    {"\x1b[17~", K::kF6, 0},
    {"\x1b[18~", K::kF7, 0},
    {"\x1b[19~", K::kF8, 0},
    {"\x1b[20~", K::kF9, 0},
    {"\x1b[21~", K::kF10, 0},
    {"\x1b[23~", K::kF11, 0},
    {"\x1b[24~", K::kF12, 0},
    {"\x1b[1;_~", K::kHome, 0},
    {"\x1b[2;_~", K::kInsert, 0},
    {"\x1b[3;_~", K::kDelete, 0},
    {"\x1b[4;_~", K::kEnd, 0},
    {"\x1b[5;_~", K::kPageUp, 0},
    {"\x1b[6;_~", K::kPageDown, 0},
    {"\x1b[11;_~", K::kF1, 0},
    {"\x1b[12;_~", K::kF2, 0},
    {"\x1b[13;_~", K::kF3, 0},
    {"\x1b[14;_~", K::kF4, 0},
    {"\x1b[15;_~", K::kF5, 0},
    {"\x1b[17;_~", K::kF6, 0},
    {"\x1b[18;_~", K::kF7, 0},
    {"\x1b[19;_~", K::kF8, 0},
    {"\x1b[20;_~", K::kF9, 0},
    {"\x1b[21;_~", K::kF10, 0},
    {"\x1b[23;_~", K::kF11, 0},
    {"\x1b[24;_~", K::kF12, 0},
    // Linux console F1-F5
    {"\x1b[[A", K::kF1, 0},
    {"\x1b[[B", K::kF2, 0},
    {"\x1b[[C", K::kF3, 0},
    {"\x1b[[D", K::kF4, 0},
    {"\x1b[[E", K::kF5, 0},
    // rxvt: Home and End, modifiers as the final byte (^ Ctrl, $ Shift, @ Ctrl+Shift)
    {"\x1b[7~", K::kHome, 0},
    {"\x1b[8~", K::kEnd, 0},
    {"\x1bOa", K::kUp, kCtrl},
    {"\x1bOb", K::kDown, kCtrl},
    {"\x1bOc", K::kRight, kCtrl},
    {"\x1bOd", K::kLeft, kCtrl},
    {"\x1b[a", K::kUp, kShift},
    {"\x1b[b", K::kDown, kShift},
    {"\x1b[c", K::kRight, kShift},
    {"\x1b[d", K::kLeft, kShift},
    {"\x1b[2^", K::kInsert, kCtrl},
    {"\x1b[3^", K::kDelete, kCtrl},
    {"\x1b[5^", K::kPageUp, kCtrl},
    {"\x1b[6^", K::kPageDown, kCtrl},
    {"\x1b[7^", K::kHome, kCtrl},
    {"\x1b[8^", K::kEnd, kCtrl},
    {"\x1b[2$", K::kInsert, kShift},
    {"\x1b[3$", K::kDelete, kShift},
    {"\x1b[5$", K::kPageUp, kShift},
    {"\x1b[6$", K::kPageDown, kShift},
    {"\x1b[7$", K::kHome, kShift},
    {"\x1b[8$", K::kEnd, kShift},
    {"\x1b[2@", K::kInsert, kCtrl | kShift},
    {"\x1b[3@", K::kDelete, kCtrl | kShift},
    {"\x1b[5@", K::kPageUp, kCtrl | kShift},
    {"\x1b[6@", K::kPageDown, kCtrl | kShift},
    {"\x1b[7@", K::kHome, kCtrl | kShift},
    {"\x1b[8@", K::kEnd, kCtrl | kShift},
    {"\x1b[11^", K::kF1, kCtrl},
    {"\x1b[12^", K::kF2, kCtrl},
    {"\x1b[13^", K::kF3, kCtrl},
    {"\x1b[14^", K::kF4, kCtrl},
    {"\x1b[15^", K::kF5, kCtrl},
    {"\x1b[17^", K::kF6, kCtrl},
    {"\x1b[18^", K::kF7, kCtrl},
    {"\x1b[19^", K::kF8, kCtrl},
    {"\x1b[20^", K::kF9, kCtrl},
    {"\x1b[21^", K::kF10, kCtrl},
    {"\x1b[23^", K::kF11, kCtrl},
    {"\x1b[24^", K::kF12, kCtrl},
    {"\x1b[25~", K::kF3, kShift},
    {"\x1b[26~", K::kF4, kShift},
    {"\x1b[28~", K::kF5, kShift},
    {"\x1b[29~", K::kF6, kShift},
    {"\x1b[31~", K::kF7, kShift},
    {"\x1b[32~", K::kF8, kShift},
    {"\x1b[33~", K::kF9, kShift},
    {"\x1b[34~", K::kF10, kShift},
    {"\x1b[23$", K::kF11, kShift},
    {"\x1b[24$", K::kF12, kShift},
    // st outside application keypad mode: editing keys as the editing commands they name
    {"\x1b[4h", K::kInsert, 0},
    {"\x1b[L", K::kInsert, kCtrl},
    {"\x1b[P", K::kDelete, 0},
    {"\x1b[M", K::kDelete, kCtrl},
    {"\x1b[2K", K::kDelete, kShift},
    {"\x1b[2J", K::kHome, kShift},
    {"\x1b[K", K::kEnd, kShift},
    {"\x1b[J", K::kEnd, kCtrl},
};

// The application keypad (DECKPAM), as xterm, rxvt and the Linux console send it.
struct KeypadKey {
  std::string_view sequence;
  unsigned char ch;
};

constexpr KeypadKey kKeypad[] = {
    {"\x1bOM", '\r'}, {"\x1bOj", '*'}, {"\x1bOk", '+'}, {"\x1bOl", ','}, {"\x1bOm", '-'},
    {"\x1bOn", '.'},  {"\x1bOo", '/'}, {"\x1bOp", '0'}, {"\x1bOq", '1'}, {"\x1bOr", '2'},
    {"\x1bOs", '3'},  {"\x1bOt", '4'}, {"\x1bOu", '5'}, {"\x1bOv", '6'}, {"\x1bOw", '7'},
    {"\x1bOx", '8'},  {"\x1bOy", '9'},
};

// The scan codes of one key, by modifier. kScan is indexed by the enumerator's value without a
// bounds check, so its rows must stay in the order of PcKey, and a new key needs its row at the
// same place.
struct ScanRow {
  std::uint8_t plain, shift, ctrl, alt;
};

// Indexed by PcKey.
constexpr ScanRow kScan[] = {
    {72, 72, 141, 152}, {80, 80, 145, 154},   {75, 75, 115, 155},   {77, 77, 116, 157},
    {71, 71, 119, 151}, {79, 79, 117, 159},   {73, 73, 132, 153},   {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163},   {15, 15, 148, 165},   {59, 84, 94, 104},
    {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},    {63, 88, 98, 108},
    {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},   {67, 92, 102, 112},
    {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
};

// Alt+letter scan codes, 'a' to 'z'.
constexpr std::uint8_t kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Writes each modifier digit into the template's slot. xterm sends 1 plus the modifier bits, so
// digit - 1 is used directly as the modifier set, which needs kShift, kAlt and kCtrl to be 1, 2
// and 4. ESC [ 1 ; 5 A has digit 5, hence bit 4, and becomes Ctrl+Up.
std::vector<KeySequence> Expand() {
  std::vector<KeySequence> all;
  for (const Template& t : kMaps) {
    std::string seq(t.sequence);
    std::size_t slot = seq.find('_');
    if (slot == std::string::npos) {
      all.push_back({seq, t.key, t.modifiers});
      continue;
    }
    for (int digit = 2; digit <= 8; ++digit) {
      seq[slot] = static_cast<char>('0' + digit);
      all.push_back({seq, t.key, t.modifiers | (digit - 1)});
    }
  }
  return all;
}

}  // namespace

// With several modifiers Alt wins over Ctrl and Ctrl over Shift, so Ctrl+Shift+F1 gives 94, the
// same as Ctrl+F1.
std::uint8_t PcScanCode(PcKey key, int modifiers) {
  const ScanRow& row = kScan[static_cast<int>(key)];
  if (modifiers & kAlt) return row.alt;
  if (modifiers & kCtrl) return row.ctrl;
  if (modifiers & kShift) return row.shift;
  return row.plain;
}

// Case makes no difference with Alt, so letters are folded first. The digit codes follow the
// keyboard's top row: '1' is 120, '9' 128, then '0' 129, '-' 130 and '=' 131. Letters must keep a
// code, since the decoder dereferences the result for 'O' and 'P' without testing it.
std::optional<std::uint8_t> AltScanCode(unsigned char ch) {
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<unsigned char>(ch - 'A' + 'a');
  if (ch >= 'a' && ch <= 'z') return kAltLetter[ch - 'a'];
  if (ch >= '1' && ch <= '9') return static_cast<std::uint8_t>(120 + (ch - '1'));
  if (ch == '0') return 129;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  return std::nullopt;
}

// Gives either a character with scan code 0, or character 0 with a scan code. Enter, Tab,
// Backspace and Esc are settled first, because the test for printable characters would refuse
// them. nullopt means that the combination produces no key event.
std::optional<KeyEvent> PcCharacterKey(unsigned ch, int modifiers) {
  auto character = [](unsigned c) { return KeyEvent{static_cast<std::uint8_t>(c), 0}; };
  auto extended = [](unsigned code) { return KeyEvent{0, static_cast<std::uint8_t>(code)}; };
  bool alt = modifiers & kAlt, ctrl = modifiers & kCtrl, shift = modifiers & kShift;
  switch (ch) {
    case key::kEnter:
      return alt    ? extended(scan::kAltEnter)
             : ctrl ? character(key::kCtrlEnter)
                    : character(key::kEnter);
    case key::kTab:
      return alt     ? extended(scan::kAltTab)
             : ctrl  ? extended(scan::kCtrlTab)
             : shift ? extended(scan::kShiftTab)
                     : character(key::kTab);
    case key::kBackspace:
    case key::kCtrlBackspace:
      return alt    ? extended(scan::kAltBackspace)
             : ctrl ? character(key::kCtrlBackspace)
                    : character(key::kBackspace);
    case key::kEsc:
      return character(key::kEsc);
  }
  // A malformed number also ends here, as the decoder's Number gives 0 for it. Past this point
  // `ch` fits a byte, so the casts below lose nothing.
  if (ch < 32 || ch > 126) return std::nullopt;
  if (alt) {
    std::optional<std::uint8_t> scan = AltScanCode(static_cast<unsigned char>(ch));
    if (!scan) return std::nullopt;
    return extended(*scan);
  }
  if (ctrl) {
    // The low five bits make the control character, in either case: 'c' is 99 and 'C' is 67, and
    // both give 3.
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return character(ch & 31);
    // The digits and '-' need fixed results, as their low five bits would mislead: '-' is 45, and
    // 45 & 31 is 13, the code of Enter.
    switch (ch) {
      case '2':
      case '@':
        return extended(3);
      case '6':
        return character(30);
      case '-':
        return character(31);
      case '[':
      case '\\':
      case ']':
        return character(ch & 31);
    }
    return std::nullopt;
  }
  return character(ch);
}

// Compares whole sequences, so the caller must pass exactly one complete sequence; on nullopt the
// decoder goes on to the general table.
std::optional<unsigned char> KeypadCharacter(std::string_view sequence) {
  for (const KeypadKey& k : kKeypad) {
    if (k.sequence == sequence) return k.ch;
  }
  return std::nullopt;
}

// Kitty's own numbers for keypad keys are handled first; every other number is taken as a
// character code, so 97 with Ctrl gives character 1, while an unlisted large one such as 57400
// gives nothing.
std::optional<KeyEvent> KittyKey(unsigned number, int modifiers) {
  struct Numbered {
    unsigned number;
    PcKey key;
  };
  // As kitty 0.26 sends them for the keypad with Num Lock off.
  constexpr Numbered kKeypad[] = {
      {57417, PcKey::kLeft},   {57418, PcKey::kRight},  {57419, PcKey::kUp},
      {57420, PcKey::kDown},   {57421, PcKey::kPageUp}, {57422, PcKey::kPageDown},
      {57423, PcKey::kHome},   {57424, PcKey::kEnd},    {57425, PcKey::kInsert},
      {57426, PcKey::kDelete},
  };
  constexpr unsigned kKeypadEnter = 57414;
  if (number == kKeypadEnter) return PcCharacterKey(13, modifiers);
  for (const Numbered& k : kKeypad) {
    if (k.number == number) return KeyEvent{0, PcScanCode(k.key, modifiers)};
  }
  return PcCharacterKey(number, modifiers);
}

const std::vector<KeySequence>& KeySequences() {
  static const std::vector<KeySequence> all = Expand();
  return all;
}

// Finds exact matches only; trying prefixes is up to the caller. The result points into the list
// of KeySequences(), so the caller must not free it, and it is null when nothing matches.
const KeySequence* LookUpSequence(std::string_view sequence) {
  static const std::unordered_map<std::string_view, const KeySequence*> index = [] {
    std::unordered_map<std::string_view, const KeySequence*> map;
    // The index stores addresses of the vector's elements, so that vector must not grow or be
    // reordered. emplace keeps the first of two equal sequences, which would give the earlier
    // kMaps row precedence.
    for (const KeySequence& k : KeySequences()) map.emplace(k.sequence, &k);
    return map;
  }();
  auto it = index.find(sequence);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace twk
