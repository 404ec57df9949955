/*
 * Edits one reply in memory and brings the screen up to date in batches. Edit waits for input,
 * passes the waiting keys to Apply one by one, then calls Redisplay once for them. Type and Erase
 * change reply_ and note in dirtyFrom_ where the screen is out of date, while index_ is the
 * cursor's place in the reply. EnsureRows must run after a key that lengthens the reply or moves
 * the cursor, because PlaceAt and Redisplay look up rows_ without a check. Enter returns the
 * reply; a break leaves by an exception.
 */
#include "console/reply_editor.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "console/line_input.h"
#include "platform/secure_buffer.h"

namespace twk {

namespace {

// Keys taken together, and shown once, while more are waiting.
constexpr int kKeysPerRedisplay = 16;

bool IsWordChar(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}

// The Ctrl+letter keys that are typed as characters rather than acting as editing keys.
constexpr std::string_view kTypedControls = "ADOPQSVWXYZ";

// PutChar acts on none of the listed codes, so each fills one cell, as Redisplay needs. Ctrl+A is
// code 1 and is typed; code 7 would ring in PutChar, is not listed, and so ends in Apply's bell.
bool IsTypedControl(unsigned char ch) {
  return ch >= 1 && ch <= 26 &&
         kTypedControls.find(static_cast<char>('@' + ch)) != kTypedControls.npos;
}

}  // namespace

ReplyEditor::~ReplyEditor() {
  WipeBytes(reply_.data(), reply_.size());
}

// The scroll count is taken here so that only scrolls made during this edit shift rows_.
ReplyEditor::ReplyEditor(TextScreen& screen)
    : screen_(screen),
      anchorCol_(screen.col()),
      rows_{screen.row()},
      scrollsSeen_(screen.scrollCount()),
      dirtyFrom_(INT_MAX) {}

std::string ReplyEditor::Edit() {
  for (;;) {
    const auto [row, col] = std::pair{screen_.row(), screen_.col()};
    screen_.SetCursor(insert_ ? CursorShape::kBlock : CursorShape::kUnderline, row, col);
    screen_.AwaitInput();
    // The cursor is hidden again before keys are applied, so it is shown only while waiting.
    screen_.SetCursor(CursorShape::kHidden, row, col);
    for (int taken = 0; taken < kKeysPerRedisplay; ++taken) {
      const std::optional<KeyEvent> key = screen_.PollKey();
      if (!key) break;
      const Outcome outcome = Apply(*key);
      if (outcome == Outcome::kBreak) Break();
      if (outcome == Outcome::kEnter) {
        // Shows the keys taken since the last redisplay and puts the position back on the cursor's
        // row, where LineEnd starts.
        Redisplay();
        screen_.LineEnd();
        return reply_;
      }
      EnsureRows();
    }
    Redisplay();
  }
}

ReplyEditor::Outcome ReplyEditor::Apply(const KeyEvent& key) {
  if (key == kCtrlBreak) return Outcome::kBreak;
  if (key.ch == 0) return ApplyExtended(key.scan);
  const int length = static_cast<int>(reply_.size());
  switch (key.ch) {
    case key::kEnter:
      insert_ = false;
      return Outcome::kEnter;
    case key::kCtrlC:
      return Outcome::kBreak;
    case key::kBackspace:
      if (index_ > 0) {
        Erase(index_ - 1, 1);
        --index_;
      } else if (length > 0) {
        // At the start of the reply the key deletes the character under the cursor, and index_
        // stays 0.
        Erase(0, 1);
      }
      return Outcome::kGoOn;
    case key::kCtrlBracket:
      return ApplyExtended(scan::kLeft);
    case key::kCtrlBackslash:
      return ApplyExtended(scan::kRight);
    case key::kCtrlB:
      return ApplyExtended(scan::kCtrlLeft);
    case key::kCtrlF:
      return ApplyExtended(scan::kCtrlRight);
    case key::kCtrlK:
      return ApplyExtended(scan::kHome);
    case key::kCtrlN:
      return ApplyExtended(scan::kEnd);
    case key::kCtrlE:
      return ApplyExtended(scan::kCtrlEnd);
    case key::kCtrlR:
      return ApplyExtended(scan::kIns);
    case key::kEsc:
    case key::kCtrlU:
      insert_ = false;
      Erase(0, length);
      index_ = 0;
      return Outcome::kGoOn;
    case key::kTab:
      // Tab stops are counted in the reply, not on the screen: index 5 gives 3 blanks, index 8
      // gives 8. Outside insert mode the blanks overwrite.
      Type(std::string(8 - index_ % 8, ' '));
      return Outcome::kGoOn;
    case key::kCtrlEnter:
      insert_ = false;
      return Outcome::kGoOn;
    case key::kCtrlT:
      return Outcome::kGoOn;
    default:
      break;
  }
  if (key.ch >= 32 || IsTypedControl(key.ch)) {
    Type(std::string(1, static_cast<char>(key.ch)));
  } else {
    screen_.Bell();
  }
  return Outcome::kGoOn;
}

ReplyEditor::Outcome ReplyEditor::ApplyExtended(unsigned char code) {
  const int length = static_cast<int>(reply_.size());
  switch (code) {
    case scan::kDel:
      if (index_ < length) Erase(index_, 1);
      return Outcome::kGoOn;
    case scan::kIns:
      insert_ = !insert_;
      return Outcome::kGoOn;
    case scan::kLeft:
      insert_ = false;
      if (index_ > 0) MoveTo(index_ - 1);
      return Outcome::kGoOn;
    case scan::kRight:
      insert_ = false;
      if (index_ < length) {
        MoveTo(index_ + 1);
      } else {
        // At the end of the reply the key lengthens it by a blank, within the limit that Type
        // keeps.
        Type(" ");
      }
      return Outcome::kGoOn;
    case scan::kCtrlLeft: {
      insert_ = false;
      // Passes what separates words, then the word itself: in "ab, cd" index 4 goes to 0.
      // Ctrl+Right does it in the other order, from 0 to 4.
      int i = index_;
      while (i > 0 && !IsWordChar(reply_[i - 1])) --i;
      while (i > 0 && IsWordChar(reply_[i - 1])) --i;
      MoveTo(i);
      return Outcome::kGoOn;
    }
    case scan::kCtrlRight: {
      insert_ = false;
      int i = index_;
      while (i < length && IsWordChar(reply_[i])) ++i;
      while (i < length && !IsWordChar(reply_[i])) ++i;
      MoveTo(i);
      return Outcome::kGoOn;
    }
    case scan::kHome:
      insert_ = false;
      MoveTo(0);
      return Outcome::kGoOn;
    case scan::kEnd:
      insert_ = false;
      MoveTo(length);
      return Outcome::kGoOn;
    case scan::kCtrlEnd:
      insert_ = false;
      Erase(index_, length - index_);
      return Outcome::kGoOn;
    default:
      break;
  }
  // Function keys are ignored in silence; other unknown codes sound the bell.
  const bool functionKey =
      (code >= scan::kF1 && code <= scan::kF10) || code == scan::kF11 || code == scan::kF12;
  if (!functionKey) screen_.Bell();
  return Outcome::kGoOn;
}

void ReplyEditor::Type(std::string_view text) {
  const int count = static_cast<int>(text.size());
  const int length = static_cast<int>(reply_.size());
  // Overwriting adds only what passes the end: length 10, index 8 and 4 characters give 12, with 2
  // replaced below. A text that would pass kMaxLength is refused whole.
  const int newLength = insert_ ? length + count : std::max(length, index_ + count);
  if (newLength > kMaxLength) {
    screen_.Bell();
    return;
  }
  if (insert_) {
    reply_.insert(static_cast<std::size_t>(index_), text);
  } else {
    reply_.replace(static_cast<std::size_t>(index_),
                   static_cast<std::size_t>(std::min(count, length - index_)), text);
  }
  Changed(index_);
  index_ += count;
  // Stays at its largest until Redisplay, which blanks the positions that an Erase in the same
  // batch gives up.
  reached_ = std::max(reached_, static_cast<int>(reply_.size()));
}

// Leaves index_ alone: a caller that deletes before the cursor must move it.
void ReplyEditor::Erase(int from, int count) {
  if (count <= 0) return;
  reply_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
  Changed(from);
}

void ReplyEditor::MoveTo(int index) {
  index_ = index;
}

void ReplyEditor::Changed(int from) {
  dirtyFrom_ = std::min(dirtyFrom_, from);
}

int ReplyEditor::RowOf(int index) const {
  // With anchorCol_ 75, index 5 is in column 80 of row 0 and index 6 in column 1 of row 1.
  return (anchorCol_ - 1 + index) / kScreenCols;
}

// The rows that the reply and the cursor reach are made at once, as printing would make them
// (a line end, scrolling on the viewport's last row), so that taking several keys together
// leaves the screen as taking them one by one does.
void ReplyEditor::EnsureRows() {
  const int length = static_cast<int>(reply_.size());
  // The cursor may stand one past the last character, so with anchorCol_ 1 and 80 characters it
  // already needs a second row.
  const int needed = RowOf(std::max(index_, length - 1));
  while (static_cast<int>(rows_.size()) <= needed) {
    screen_.SetPosition(rows_.back(), kScreenCols + 1);
    screen_.LineEnd();
    FollowScrolls();
    rows_.push_back(screen_.row());
  }
}

void ReplyEditor::FollowScrolls() {
  for (; scrollsSeen_ < screen_.scrollCount(); ++scrollsSeen_) {
    // With a viewport of rows 1 to 24, a scroll turns rows 1 and 2 into 0 and 1. A row outside it,
    // such as 25, does not move, and a 0 stays 0.
    for (int& row : rows_) {
      if (row < screen_.top() || row > screen_.bottom()) continue;
      row = row == screen_.top() ? 0 : row - 1;
    }
  }
}

void ReplyEditor::PlaceAt(int index) {
  const int row = rows_[static_cast<std::size_t>(RowOf(index))];
  // A cursor whose row has scrolled away is put on the viewport's top row, in its own column.
  screen_.SetPosition(row == 0 ? screen_.top() : row, (anchorCol_ - 1 + index) % kScreenCols + 1);
}

void ReplyEditor::Redisplay() {
  const int length = static_cast<int>(reply_.size());
  const int end = std::max(length, reached_);
  for (int i = dirtyFrom_; i < end; ++i) {
    // Drawing a character of a lost row would put it over the top row's text.
    if (rows_[static_cast<std::size_t>(RowOf(i))] == 0) continue;
    PlaceAt(i);
    // Positions past the end get blanks, which clear what a shortened reply leaves behind.
    screen_.PutChar(i < length ? static_cast<std::uint8_t>(reply_[i]) : ' ');
  }
  reached_ = length;
  dirtyFrom_ = INT_MAX;
  PlaceAt(index_);
}

void ReplyEditor::Break() {
  Redisplay();
  index_ = static_cast<int>(reply_.size());
  // The end of the reply can need a row that the cursor had not reached, for instance when the
  // text just fills its last row.
  EnsureRows();
  PlaceAt(index_);
  screen_.DiscardKeys();
  PutText(screen_, "*Break*");
  screen_.SetCursor(CursorShape::kHidden, screen_.row(), screen_.col());
  throw BreakKey{};
}

}  // namespace twk
