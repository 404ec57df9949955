#pragma once
// The escape sequences that terminals send for the keys of a PC keyboard, as data, and the PC
// scan codes those keys have. Sequences with a modifier digit are written once as templates
// ('_' stands for the digit 2-8) and expanded for each modifier.

#include "platform/host_room.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace twk {

// The keys of a PC keyboard that terminals send as sequences.
enum class PcKey {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kShiftTab,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

// Modifier bits, as in the xterm modifier digit minus one.
enum KeyModifier : int { kNoModifier = 0, kShift = 1, kAlt = 2, kCtrl = 4 };

// One entry of a key map: the bytes a terminal sends and the key with its modifiers.
struct KeySequence {
  std::string sequence;
  PcKey key;
  int modifiers;
};

// The PC scan code of `key` held with `modifiers` (Alt before Ctrl before Shift, as the PC
// keyboard reports them), e.g. Left 75, Ctrl+Left 115, F1 59, Shift+F1 84.
std::uint8_t PcScanCode(PcKey key, int modifiers);
// The PC scan code of Alt with the character `ch` (letters either case, digits, '-', '='),
// or nullopt when the PC keyboard has none.
std::optional<std::uint8_t> AltScanCode(unsigned char ch);
// The key event of the PC keyboard for the character key `ch` (32-126, or Enter 13, Tab 9,
// Backspace 8 or 127, Esc 27) held with `modifiers`, as xterm reports such keys in its
// modifyOtherKeys form (e.g. Ctrl+Enter is character 10, Ctrl+Tab scan code 148), or nullopt
// when the PC keyboard has no such key (Ctrl+1).
std::optional<KeyEvent> PcCharacterKey(unsigned ch, int modifiers);
// The character a key of the numeric keypad in application mode stands for, as its PC key
// gives it: ESC O M is Enter (13), ESC O j to ESC O y are * + , - . / and the digits 0-9.
// nullopt when `sequence` is not one of them.
std::optional<unsigned char> KeypadCharacter(std::string_view sequence);
// The key event of the PC keyboard for a key as kitty's keyboard protocol reports it
// (CSI number ; modifier u): `number` is a character as in PcCharacterKey, or one of kitty's
// own numbers for its keypad's Enter and, with Num Lock off, the keypad's cursor and editing
// keys. nullopt for keys the PC keyboard lacks.
std::optional<KeyEvent> KittyKey(unsigned number, int modifiers);
// Every sequence known, templates expanded: xterm, VT220, rxvt, the Linux console and tmux.
const std::vector<KeySequence>& KeySequences();
// The entry whose bytes are exactly `sequence`, or nullptr when there is none.
const KeySequence* LookUpSequence(std::string_view sequence);

}  // namespace twk
