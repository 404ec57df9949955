#pragma once
// The editing of one keyboard reply on the screen: typing, the editing keys, the echo of the
// changed tail through PutChar, wrapping and scrolling inside the viewport, and the cursor.

#include <string>
#include <vector>

#include "console/text_screen.h"

namespace twk {

class ReplyEditor {
 public:
  // The longest reply; typing that would make it longer sounds the bell and is not taken.
  static constexpr int kMaxLength = 255;

  // The reply starts at the print position, which must not be in the row-full state.
  explicit ReplyEditor(TextScreen& screen);
  // A reply may be a card's text or a passphrase: it is wiped.
  ~ReplyEditor();

  // Edits until Enter, performs the line end from the cursor's row and returns the reply.
  // Ctrl+C (or Ctrl+Break): discards the waiting keys, shows "*Break*" after the reply and
  // throws BreakKey.
  std::string Edit();

 private:
  enum class Outcome { kGoOn, kEnter, kBreak };

  Outcome Apply(const KeyEvent& key);
  Outcome ApplyExtended(unsigned char scan);
  void Type(std::string_view text);
  void Erase(int from, int count);
  void MoveTo(int index);
  void Changed(int from);

  int RowOf(int index) const;
  void EnsureRows();
  void FollowScrolls();
  void PlaceAt(int index);
  void Redisplay();
  [[noreturn]] void Break();

  TextScreen& screen_;
  std::string reply_;
  int index_ = 0;
  bool insert_ = false;
  // Where the reply is shown: the column of its first character and the screen row of each of
  // its rows (0 once a row has scrolled out of the viewport).
  int anchorCol_;
  std::vector<int> rows_;
  long scrollsSeen_;
  // How many positions the reply has covered since it was last shown (each of them shows a
  // character of it or must get a blank), and the first one that no longer shows the reply as
  // it is.
  int reached_ = 0;
  int dirtyFrom_;
};

}  // namespace twk
