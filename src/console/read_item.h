#pragma once
// The reading of one comma-separated item from an input channel.

#include <cstddef>
#include <string>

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

}  // namespace twk
