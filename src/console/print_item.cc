/*
 * Turns one print item into PutByte and LineEnd calls on a sink. PrintItemOn picks the rule by the
 * item's kind: plain texts and numbers may first start a new line, while formatted numbers go out
 * as they are and Tab and Spc become blanks. The position is kept by the sink alone, so an item
 * goes on where the last one ended.
 */
#include "console/print_item.h"

#include <algorithm>

#include "console/number_forms.h"

namespace twk {

namespace {

void PutBlanks(ItemSink& sink, int count) {
  for (int i = 0; i < count; ++i) sink.PutByte(' ');
}

// A text that does not fit in the rest of the line starts a new one; at the line's start it
// simply wraps.
void PutFitted(ItemSink& sink, std::string_view text) {
  const int length = static_cast<int>(text.size());
  const int column = sink.Column();
  if (sink.HasFitRule() && length > 0 && column != 0 && length > sink.Width() - column)
    sink.LineEnd();
  PutText(sink, text);
}

void PutTab(ItemSink& sink, int n) {
  // With width 80, n = 85 gives target 4; from column 10 that is a new line and 4 blanks. An n
  // below 1 counts as 1.
  const int target = std::max(n - 1, 0) % sink.Width();
  const int column = sink.Column();
  if (target >= column) {
    PutBlanks(sink, target - column);
  } else {
    sink.LineEnd();
    PutBlanks(sink, target);
  }
}

}  // namespace

void PutText(ItemSink& sink, std::string_view text) {
  for (char ch : text) sink.PutByte(static_cast<std::uint8_t>(ch));
}

void PrintItemOn(ItemSink& sink, const PrintItem& item) {
  switch (item.kind()) {
    case PrintItem::Kind::kText:
      PutFitted(sink, item.text());
      return;
    case PrintItem::Kind::kNumber:
      // The blank after the number counts in the fit.
      PutFitted(sink, FormatNumber(item.number()) + " ");
      return;
    case PrintItem::Kind::kUsing:
      PutText(sink, FormatUsing(item.text(), item.number()));
      return;
    case PrintItem::Kind::kTab:
      PutTab(sink, item.n());
      return;
    case PrintItem::Kind::kSpc:
      PutBlanks(sink, std::max(item.n(), 0) % sink.Width());
      return;
  }
}

}  // namespace twk
