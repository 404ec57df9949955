#pragma once
// The reading of one comma-separated item from an input channel.

#include <string>

#include "console/channel.h"

namespace twk {

enum class ItemKind { kText, kNumber };

// Reads the next item from disk input channel `channel` and what ends it. A text item comes
// back as its text; a number item as the text to be converted with ParseNumber. Raises 62 when
// no byte is left before the item starts, and the disk's code when a refill fails.
std::string ReadItemText(Channel& channel, ItemKind kind);

}  // namespace twk
