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

}  // namespace twk
