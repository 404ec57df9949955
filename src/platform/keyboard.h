#pragma once
// The keyboard as the console sees it: a type-ahead queue of PC key events, and a wait that
// blocks without using the CPU. An interface: the host reads its terminal (TerminalKeyboard),
// the tests play a script of keys on a virtual clock.

#include <chrono>
#include <optional>
#include <stdexcept>

namespace twk {

using Clock = std::chrono::steady_clock;

// A character key (ch 1-255, scan 0 or the key's scan code) or an extended key (ch 0 and
// the PC scan code, e.g. F1 = 59, Left = 75).
struct KeyEvent {
  unsigned char ch = 0;
  unsigned char scan = 0;
  bool operator==(const KeyEvent&) const = default;
};

// The character codes of the keys the console acts on, as the PC keyboard gives them.
namespace key {
inline constexpr unsigned char kCtrlB = 2, kCtrlC = 3, kCtrlE = 5, kCtrlF = 6, kBackspace = 8,
                               kTab = 9, kCtrlEnter = 10, kCtrlK = 11, kEnter = 13, kCtrlN = 14,
                               kCtrlR = 18, kCtrlT = 20, kCtrlU = 21, kEsc = 27,
                               kCtrlBackslash = 28, kCtrlBracket = 29, kCtrlBackspace = 127;
}  // namespace key

// The scan codes of the extended keys (ch 0) the console and the decoder name.
namespace scan {
inline constexpr unsigned char kCtrl2 = 3, kAltBackspace = 14, kShiftTab = 15, kAltEnter = 28,
                               kF1 = 59, kF10 = 68, kHome = 71, kLeft = 75, kRight = 77, kEnd = 79,
                               kIns = 82, kDel = 83, kCtrlLeft = 115, kCtrlRight = 116,
                               kCtrlEnd = 117, kF11 = 133, kF12 = 134, kCtrlTab = 148,
                               kAltTab = 165;
}  // namespace scan

// Ctrl+Break, the event of its own: no character and no scan code.
inline constexpr KeyEvent kCtrlBreak{0, 0};
// A typed character that has no code on the PC keyboard (one that code page 437 lacks, such as
// the euro sign): InKey passes it by, and the line editor rings the bell for it, as for any key
// it cannot take.
inline constexpr KeyEvent kNoPcKey{0, 0xFF};

// Thrown by the keyboard when the program must end at once: the terminal hung up or stdin
// ended (signal 0), or a terminating signal arrived (its number). `interrupted`: Ctrl+C where
// no key is read (at the too-small notice), an end as after Ctrl+C at a keyboard line but
// without its closing key wait.
struct HostEnd : std::runtime_error {
  explicit HostEnd(int sig) : std::runtime_error("host end"), signal(sig) {}
  static HostEnd Interrupted() {
    HostEnd end(0);
    end.interrupted = true;
    return end;
  }
  int signal;
  bool interrupted = false;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next waiting key, or nullopt at once when none waits. Reads what input is already
  // available without blocking. Throws HostEnd.
  virtual std::optional<KeyEvent> Poll() = 0;
  // Blocks until a key is waiting or `deadline` passes (nullopt: no deadline). Returns true
  // when a key is waiting. Throws HostEnd.
  virtual bool Wait(std::optional<Clock::time_point> deadline) = 0;
  // Drops every key typed ahead.
  virtual void Discard() = 0;
  // Throws HostEnd when a hang-up or a terminating signal is pending; called during long
  // output that does not wait for keys. Reads no key.
  virtual void CheckEnd() {}
  // The time now, on the clock that Wait's deadlines use.
  virtual Clock::time_point Now() { return Clock::now(); }
};

}  // namespace twk
