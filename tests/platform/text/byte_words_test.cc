#include "platform/text/byte_words.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>

namespace twk {
namespace {

// Words whose bytes are drawn near the edges that matter (0, the bound, the byte sought, 127,
// 128, 255), so that borrows run across bytes of every kind.
std::array<std::uint8_t, 8> DrawBytes(std::mt19937& random, std::uint8_t n) {
  const std::uint8_t kNear[] = {
      0, 1, static_cast<std::uint8_t>(n - 1), n, static_cast<std::uint8_t>(n + 1), 127, 128, 255};
  std::array<std::uint8_t, 8> bytes;
  for (std::uint8_t& b : bytes) {
    b = random() % 2 ? kNear[random() % std::size(kNear)] : static_cast<std::uint8_t>(random());
  }
  return bytes;
}

// Each test gives what a byte-by-byte look gives: whether a byte is of the kind, the first
// such, and whether one lies before each place.
TEST(ByteWordsTest, FindWhatALookAtEachByteFinds) {
  std::mt19937 random(7);
  for (const std::uint8_t n : {1, 32, 44, 127, 128}) {
    for (int round = 0; round < 20000; ++round) {
      const std::array<std::uint8_t, 8> bytes = DrawBytes(random, n);
      const std::uint64_t word = words::Load(bytes.data());
      const std::uint64_t below = words::BytesBelow(word, n);
      const std::uint64_t same = words::BytesOf(word, n);
      std::optional<std::size_t> firstBelow;
      std::optional<std::size_t> firstSame;
      for (std::size_t place = 0; place < 8; ++place) {
        SCOPED_TRACE(testing::Message() << "n " << int{n} << " word " << std::hex << word);
        EXPECT_EQ(words::Before(below, place) != 0, firstBelow.has_value()) << place;
        EXPECT_EQ(words::Before(same, place) != 0, firstSame.has_value()) << place;
        if (!firstBelow && bytes[place] < n) firstBelow = place;
        if (!firstSame && bytes[place] == n) firstSame = place;
      }
      EXPECT_EQ(below != 0, firstBelow.has_value());
      EXPECT_EQ(same != 0, firstSame.has_value());
      if (firstBelow) {
        EXPECT_EQ(words::FirstByte(below), *firstBelow);
      }
      if (firstSame) {
        EXPECT_EQ(words::FirstByte(same), *firstSame);
      }
    }
  }
}

}  // namespace
}  // namespace twk
