#pragma once
// InputLine: prints a prompt, lets the user type and edit one reply, and converts it into
// exactly one text or one number, refusing anything else with "Redo from start".

#include <string>
#include <string_view>

#include "console/text_screen.h"

namespace twk {

// Thrown when Ctrl+C (Ctrl+Break) ends a keyboard line. "*Break*" is already on the screen;
// the program's closing sequence follows. The target is unchanged.
struct BreakKey {};

// A check of the converted text value: false refuses it as a reply that is not one value
// ("Redo from start"). Where the value goes decides what it may hold, so the caller gives it.
using TextCheck = bool (*)(std::string_view value);

// Reads one text into `target`; the print position ends at column 1 below the reply. With a
// `check`, a value it refuses is asked for again. Throws BreakKey for Ctrl+C.
void InputLine(TextScreen& screen, std::string_view prompt, bool withQuestionMark,
               std::string& target, TextCheck check = nullptr);
// Reads one single-precision number into `target`; "Overflow" then "Redo from start" for a
// value beyond the single range. Throws BreakKey for Ctrl+C.
void InputLine(TextScreen& screen, std::string_view prompt, bool withQuestionMark, float& target);

}  // namespace twk
