#pragma once
// The reading of one comma-separated item from an input channel.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "console/channel.h"

namespace twk {

enum class ItemKind { kText, kNumber };

// The most bytes one item may keep (bytes that reading drops do not count).
inline constexpr std::size_t kMaxItemBytes = 64 << 10;

// Reads the next item from disk input channel `channel` and what ends it. A text item comes
// back as its text; a number item as the text to be converted with ParseNumber. Raises 62 when
// no byte is left before the item starts or the item keeps more than kMaxItemBytes, and the
// disk's code when a refill fails.
std::string ReadItemText(Channel& channel, ItemKind kind);
// ReadItemText into `text`, whose storage it reuses; after a failure `text` holds a part.
void ReadItemInto(Channel& channel, ItemKind kind, std::string& text);

// Reads a whole record of the form the program writes, when it lies in the channel's buffer:
// each text quoted, holding no quote, zero or byte 26, and followed by a comma; each number of
// 1 to 9 digits alone, the last followed by CR LF. Such a record reads as item by item; any
// other takes the item reader. False, having read and changed nothing, when it is not one.
bool ReadWrittenRecord(Channel& channel, const WrittenRecordTargets& into);

// The most bytes ReadBareLines writes for one record; it takes a record only with this much room.
inline constexpr std::size_t kBareLineMost = 256;

// Reads the records of the written form, of `texts` texts and `numbers` numbers, that follow
// one another whole in the channel's buffer with texts of codes 32-126 alone, each under 30
// bytes, and numbers whose digits are their written form (no leading 0, under 8 digits), and
// writes each into `out` as its bare line: a text without its quotes unless it holds a comma
// or begins or ends with a blank (the quotes the item reader needs), the numbers as written,
// CR LF. Stops, reading nothing of it, before the first record of another kind, and when the
// room left is under kBareLineMost. The records read; `written` is the bytes written.
long ReadBareLines(Channel& channel, std::size_t texts, std::size_t numbers, std::span<char> out,
                   std::size_t* written);

}  // namespace twk
