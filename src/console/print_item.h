#pragma once
// Print items and the one set of rules by which they are printed, on the screen and on channels:
// the fit rule for texts and numbers, Tab and Spc, formatted numbers without the fit rule.

#include <cstdint>
#include <string>
#include <string_view>

namespace twk {

// Blanks up to column n (from 1, taken modulo the line width); on the next line when the
// line is already past it.
struct Tab {
  int n;
};
// Outputs n blanks (taken modulo the line width; none for n below 1).
struct Spc {
  int n;
};
// A number through FormatUsing; printed character by character with no fit rule.
struct Using {
  std::string_view format;
  float value;
};

// One item of a print statement: a text, a number, a formatted number, Tab or Spc. A text
// item only refers to its characters, which must outlive it.
class PrintItem {
 public:
  enum class Kind { kText, kNumber, kUsing, kTab, kSpc };
  PrintItem(std::string_view text) : kind_(Kind::kText), text_(text) {}
  PrintItem(const char* text) : kind_(Kind::kText), text_(text) {}
  PrintItem(const std::string& text) : kind_(Kind::kText), text_(text) {}
  PrintItem(float number) : kind_(Kind::kNumber), number_(number) {}
  PrintItem(Using u) : kind_(Kind::kUsing), text_(u.format), number_(u.value) {}
  PrintItem(Tab t) : kind_(Kind::kTab), n_(t.n) {}
  PrintItem(Spc s) : kind_(Kind::kSpc), n_(s.n) {}

  Kind kind() const { return kind_; }
  std::string_view text() const { return text_; }  // kText; the format for kUsing
  float number() const { return number_; }         // kNumber, kUsing
  int n() const { return n_; }                     // kTab, kSpc

 private:
  Kind kind_;
  std::string_view text_;
  float number_ = 0;
  int n_ = 0;
};

// Something items are printed on: the screen, or a channel open for output.
class ItemSink {
 public:
  virtual ~ItemSink() = default;
  // Position on the current line counting from 0 (the screen's column less one; 80 when the
  // screen row is full).
  virtual int Column() const = 0;
  // Line width: 80 for the screen and printers, 255 for disk files.
  virtual int Width() const = 0;
  // Whether texts and numbers that do not fit are moved to a new line (not on disk files).
  virtual bool HasFitRule() const = 0;
  // Outputs one byte: through PutChar on the screen, unchanged to a file or printer.
  virtual void PutByte(std::uint8_t byte) = 0;
  // The sink's line end.
  virtual void LineEnd() = 0;
};

// Prints one item on `sink` by the item rules.
void PrintItemOn(ItemSink& sink, const PrintItem& item);
// Outputs every byte of `text` through PutByte: no fit rule, no line end.
void PutText(ItemSink& sink, std::string_view text);

}  // namespace twk
