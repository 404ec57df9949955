#pragma once
// Text eight bytes at a time: a 64-bit word of it, and the bytes of a kind in that word, so a
// scan takes a field in a few steps instead of one per byte.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Nonzero when a byte of `word` is outside 32-126, the characters that are their own codes in
// ASCII (as BytesBelow, the first flag exact).
constexpr std::uint64_t NotPrintableAscii(std::uint64_t word) {
  return (word & kHighBits) | BytesBelow(word, 32) | BytesOf(word, 127);
}

// Hands `take` words that together hold every byte of `text` and otherwise blanks alone: eight
// bytes at a time, the last word overlapping the one before; 4 to 7 bytes as two overlapping
// halves; fewer with blanks where no byte is. Whether some byte is of a kind a blank is not of
// is then the text's answer, whatever order the bytes take in a word.
template <class Take>
void CoveringWords(std::string_view text, Take take) {
  const char* at = text.data();
  const std::size_t n = text.size();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) take(Load(at + i));
    take(Load(at + n - 8));
    return;
  }
  if (n >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, at, 4);
    std::memcpy(&last, at + n - 4, 4);
    take(std::uint64_t{first} | std::uint64_t{last} << 32);
    return;
  }
  std::uint64_t word = kEachByte * ' ';
  for (std::size_t i = 0; i < n; ++i) word = word << 8 | static_cast<unsigned char>(at[i]);
  take(word);
}

}  // namespace twk::words

namespace twk::block16 {

// Sixteen bytes of text as one vector (a GCC and Clang extension): a comparison gives each
// byte 0xFF where it holds and 0 where not, exactly.
using Bytes = std::uint8_t __attribute__((vector_size(16)));

inline Bytes Load(const void* at) {
  Bytes bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

inline void Store(void* at, Bytes bytes) {
  std::memcpy(at, &bytes, sizeof bytes);
}

inline Bytes Each(std::uint8_t b) {
  return Bytes{} + b;
}

// Bit i set for byte i of `marks` (a comparison's result) that is set.
inline std::uint32_t Mask(Bytes marks) {
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(marks)));
#else
  std::uint32_t mask = 0;
  for (int i = 0; i < 16; ++i) mask |= static_cast<std::uint32_t>(marks[i] & 1) << i;
  return mask;
#endif
}

// Mask of the bytes that are `b`.
inline std::uint32_t BytesOf(Bytes bytes, std::uint8_t b) {
  return Mask(reinterpret_cast<Bytes>(bytes == Each(b)));
}

// Mask of the bytes outside codes 32-126, the characters that are their own codes in ASCII:
// as signed bytes, 128-255 are below 32 too.
inline std::uint32_t NotPrintableAscii(Bytes bytes) {
  using Signed = std::int8_t __attribute__((vector_size(16)));
  const auto below = reinterpret_cast<Signed>(bytes) < static_cast<std::int8_t>(32);
  return Mask(reinterpret_cast<Bytes>(below)) | BytesOf(bytes, 127);
}

}  // namespace twk::block16
