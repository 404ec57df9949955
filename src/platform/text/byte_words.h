#pragma once
// Text eight bytes at a time: a 64-bit word of it, and the bytes of a kind in that word, so a
// scan takes a field in a few steps instead of one per byte.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twk::words {

inline constexpr std::uint64_t kEachByte = 0x0101010101010101u;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The eight bytes at `at`, the first of them the lowest byte of the word on any host.
inline std::uint64_t Load(const void* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// A high bit set for bytes of `word` below `n` (at most 128). The lowest set bit is exact (a
// borrow runs only upwards, from a byte that was below `n`), so the result is nonzero exactly
// when a byte is below `n`, and FirstByte finds the first such.
constexpr std::uint64_t BytesBelow(std::uint64_t word, std::uint8_t n) {
  return (word - kEachByte * n) & ~word & kHighBits;
}

// BytesBelow's flags for the bytes of `word` that are `b`.
constexpr std::uint64_t BytesOf(std::uint64_t word, std::uint8_t b) {
  return BytesBelow(word ^ (kEachByte * b), 1);
}

// The place (0-7) of the first byte that nonzero `flags` mark.
constexpr std::size_t FirstByte(std::uint64_t flags) {
  return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
}

// The flags of the bytes before place `place` (0-7) alone.
constexpr std::uint64_t Before(std::uint64_t flags, std::size_t place) {
  return flags & ((std::uint64_t{1} << (8 * place)) - 1);
}

}  // namespace twk::words
