#pragma once
// Menu choice: encode or decode the data file with a seed.

#include <cstdint>

#include "shell/session.h"

namespace twk {

// The submenu: encode TWK.DAT into TWK.ENC, decode it back, or return; ends with ReturnToMenu.
void EncodingMenu(Session& session);

// Whether a typed seed may be used: a whole number from 1 to 254 other than 13. A fraction is
// refused because decoding could not give the bytes back.
bool SeedAccepted(float seed);
// One source byte shifted by an accepted seed: b + seed, less 255 when above 255 (1 to 255).
std::uint8_t EncodeByte(std::uint8_t source, int seed);
// The inverse shift: e - seed, plus 255 when below 0 (0 to 254).
std::uint8_t DecodeByte(std::uint8_t encoded, int seed);

}  // namespace twk
