/*
 * Checks sealing and opening of files under a passphrase, and which status each kind of bad input
 * gives. Sealing goes through NewSealKey and SealContent; opening needs ReadSealParams, then
 * DeriveSealKey, then OpenSealed, and the first failure is the answer. Some tests write header
 * bytes at fixed offsets and compute the digest again with libsodium, so they depend on the exact
 * layout. The header version accepted here is 1, and 2 is refused.
 */
#include "platform/sealed_format.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace twk {
namespace {

// The span only borrows the characters, so the text has to outlive it. A temporary argument lasts
// to the end of the full expression, which is enough for a single call.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Keeps the key beside the file it sealed, so that a test can open altered copies without deriving
// the key again.
struct Sealed {
  SealKey key;
  std::vector<std::uint8_t> file;
};

Sealed SealWith(std::string_view passphrase, const std::string& plain) {
  Sealed s;
  EXPECT_EQ(NewSealKey(Bytes(passphrase), kMinSealCosts, &s.key), SealStatus::kOk);
  EXPECT_EQ(SealContent(s.key, Bytes(plain), &s.file), SealStatus::kOk);
  return s;
}

// Opens `file` as a reader knowing only the passphrase would.
SealStatus OpenWith(std::string_view passphrase, const std::vector<std::uint8_t>& file,
                    std::string* plain) {
  SealParams params;
  if (SealStatus s = ReadSealParams(file, &params); s != SealStatus::kOk) return s;
  SealKey key;
  if (SealStatus s = DeriveSealKey(Bytes(passphrase), params, &key); s != SealStatus::kOk) {
    return s;
  }
  SecureBuffer out;
  SealStatus s = OpenSealed(key, file, &out);
  *plain = std::string(out.view());
  return s;
}

TEST(SealedFormat, ContentComesBackAtEveryChunkBoundary) {
  const std::size_t sizes[] = {
      0, 1, kSealChunkSize - 1, kSealChunkSize, kSealChunkSize + 1, 3 * kSealChunkSize + 7};
  for (std::size_t size : sizes) {
    std::string plain(size, '\0');
    // Starts at the low byte of size and goes up by 7, so a buffer left zeroed or filled with one
    // value cannot pass for the longer contents.
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<char>(i * 7 + size);
    Sealed s = SealWith("correct horse", plain);
    EXPECT_EQ(s.file.size(),
              kSealHeaderSize + size +
                  (size / kSealChunkSize + 1) * crypto_secretstream_xchacha20poly1305_ABYTES)
        << size;
    std::string back;
    EXPECT_EQ(OpenWith("correct horse", s.file, &back), SealStatus::kOk) << size;
    EXPECT_EQ(back, plain) << size;
    EXPECT_EQ(std::string(s.file.begin(), s.file.begin() + 8), kSealMagic);
  }
}

TEST(SealedFormat, EveryWriteHasAFreshStreamAndNoPlainText) {
  Sealed s = SealWith("passphrase", "\"Gold Card\",\"4000 1234\"");
  std::vector<std::uint8_t> again;
  ASSERT_EQ(SealContent(s.key, Bytes("\"Gold Card\",\"4000 1234\""), &again), SealStatus::kOk);
  // The key part of the header is the same, the stream header and the chunks are not.
  EXPECT_TRUE(std::equal(s.file.begin(), s.file.begin() + 72, again.begin()));
  // The three-iterator form reads as many bytes from `again` as are left in the first file, so
  // both must be equally long; sealing the same text gives that.
  EXPECT_FALSE(std::equal(s.file.begin() + 72, s.file.end(), again.begin() + 72));
  std::string text(s.file.begin(), s.file.end());
  EXPECT_EQ(text.find("Gold"), std::string::npos);
  EXPECT_EQ(text.find("4000"), std::string::npos);
}

TEST(SealedFormat, WrongPassphraseIsToldApartFromDamage) {
  Sealed s = SealWith("the right one", "cards");
  std::string back;
  EXPECT_EQ(OpenWith("the wrong one", s.file, &back), SealStatus::kWrongPassphrase);
  EXPECT_EQ(OpenWith("", s.file, &back), SealStatus::kWrongPassphrase);
  // A key of another file opens nothing either.
  Sealed other = SealWith("the right one", "cards");
  SecureBuffer out;
  // Both passphrases are the same, yet `other` got its key from its own NewSealKey call: a key
  // belongs to the file it was made for, not to the passphrase alone.
  EXPECT_EQ(OpenSealed(other.key, s.file, &out), SealStatus::kWrongPassphrase);
}

TEST(SealedFormat, AFlippedBitAnywhereIsABrokenSealNeverAWrongPassphrase) {
  Sealed s = SealWith("pass word", std::string(kSealChunkSize + 100, 'x'));
  // Magic, version, costs, salt, key check, digest, stream header, first and second chunk,
  // the tag byte of a chunk and the last byte.
  const std::size_t places[] = {0,
                                7,
                                8,
                                12,
                                20,
                                30,
                                45,
                                60,
                                80,
                                100,
                                5000,
                                kSealHeaderSize + kSealChunkSize + 20,
                                s.file.size() - 1};
  for (std::size_t at : places) {
    // Lowest and highest bit: the masks are 0x01 and 0x80.
    for (int bit : {0, 7}) {
      std::vector<std::uint8_t> damaged = s.file;
      damaged[at] ^= static_cast<std::uint8_t>(1 << bit);
      std::string back;
      EXPECT_EQ(OpenWith("pass word", damaged, &back), SealStatus::kBroken) << at << ":" << bit;
    }
  }
}

TEST(SealedFormat, CutOrExtendedFilesAreBroken) {
  Sealed s = SealWith("pass word", std::string(2 * kSealChunkSize + 5, 'y'));
  const std::size_t chunk = kSealChunkSize + crypto_secretstream_xchacha20poly1305_ABYTES;
  const std::size_t lengths[] = {0,
                                 8,
                                 kSealHeaderSize - 1,
                                 kSealHeaderSize,
                                 kSealHeaderSize + 10,
                                 kSealHeaderSize + chunk,
                                 kSealHeaderSize + 2 * chunk,
                                 s.file.size() - 1};
  for (std::size_t length : lengths) {
    std::vector<std::uint8_t> cut(s.file.begin(), s.file.begin() + length);
    SecureBuffer out;
    EXPECT_EQ(OpenSealed(s.key, cut, &out), SealStatus::kBroken) << length;
  }
  std::vector<std::uint8_t> longer = s.file;
  // One byte after the final chunk is already too much, though all that comes before it still
  // authenticates.
  longer.push_back(0);
  SecureBuffer out;
  EXPECT_EQ(OpenSealed(s.key, longer, &out), SealStatus::kBroken);
  // Another sealed file's bytes after the final chunk.
  Sealed tail = SealWith("pass word", "z");
  longer = s.file;
  // Skips the header of `tail`, so what is appended is a chunk of another stream, standing where a
  // further chunk would be.
  longer.insert(longer.end(), tail.file.begin() + kSealHeaderSize, tail.file.end());
  EXPECT_EQ(OpenSealed(s.key, longer, &out), SealStatus::kBroken);
}

// Writes a header with a valid digest, as a hostile program could.
std::vector<std::uint8_t> HeaderWithCosts(std::uint32_t ops, std::uint64_t mem) {
  std::vector<std::uint8_t> h(kSealHeaderSize + 17, 0);
  std::copy(kSealMagic.begin(), kSealMagic.end(), h.begin());
  h[8] = 1;
  h[9] = crypto_pwhash_ALG_ARGON2ID13;
  // Both costs are stored lowest byte first, whatever the byte order of the machine: ops = 1 gives
  // 01 00 00 00.
  for (int i = 0; i < 4; ++i) h[12 + i] = static_cast<std::uint8_t>(ops >> (8 * i));
  for (int i = 0; i < 8; ++i) h[16 + i] = static_cast<std::uint8_t>(mem >> (8 * i));
  crypto_generichash(h.data() + 56, 16, h.data(), 56, nullptr, 0);
  return h;
}

TEST(SealedFormat, StoredCostsOutsideTheBoundsAreRefusedBeforeAnyDerivation) {
  struct Case {
    std::uint32_t ops;
    std::uint64_t mem;
    SealStatus expected;
  } cases[] = {
      {kMaxSealCosts.opslimit, kMaxSealCosts.memlimit, SealStatus::kOk},
      {kMaxSealCosts.opslimit + 1, kMinSealCosts.memlimit, SealStatus::kBroken},
      {1, kMaxSealCosts.memlimit + 1, SealStatus::kBroken},
      {1, std::uint64_t{1} << 42, SealStatus::kBroken},
      {0, kMinSealCosts.memlimit, SealStatus::kBroken},
      {1, kMinSealCosts.memlimit - 1, SealStatus::kBroken},
  };
  for (const Case& c : cases) {
    SealParams params;
    EXPECT_EQ(ReadSealParams(HeaderWithCosts(c.ops, c.mem), &params), c.expected)
        << c.ops << " " << c.mem;
  }
  SealParams params;
  // The unchanged header has to be accepted first; otherwise the refusal below could have a cause
  // other than the version.
  ASSERT_EQ(ReadSealParams(HeaderWithCosts(1, kMinSealCosts.memlimit), &params), SealStatus::kOk);
  std::vector<std::uint8_t> version = HeaderWithCosts(1, kMinSealCosts.memlimit);
  version[8] = 2;
  crypto_generichash(version.data() + 56, 16, version.data(), 56, nullptr, 0);
  EXPECT_EQ(ReadSealParams(version, &params), SealStatus::kBroken);
}

// The start is weighed against the 8 bytes of the magic, and a near miss counts as a damaged seal:
// seven bytes of it alone, or eight with one wrong, are kBroken. With only the first four right,
// as in the case ending in 01 02 03 04, the file is plain. A lone \x1a is plain too, because an
// empty register starts the same way.
TEST(SealedFormat, TheStartOfAFileTellsSealedPlainAndCut) {
  struct Case {
    std::string start;
    FileSeal expected;
  } cases[] = {
      {"", FileSeal::kPlain},
      {"\x1a", FileSeal::kPlain},  // an empty register with its end mark
      {"\"Gold\",\"1\"", FileSeal::kPlain},
      {"\x1aTW", FileSeal::kBroken},
      {"\x1aTWKSEA", FileSeal::kBroken},
      {"\x1aTWKSEAL", FileSeal::kSealed},
      {"\x1aTWKSEALmore", FileSeal::kSealed},
      {"\x1aTWKSEAX", FileSeal::kBroken},  // a damaged magic
      {"\x1bTWKSEAL", FileSeal::kBroken},
      {"\x1aTWK\x01\x02\x03\x04", FileSeal::kPlain},
      {"\x1a\"Gold\",\"", FileSeal::kPlain},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifySeal(Bytes(c.start)), c.expected) << c.start;
}

TEST(SealedFormat, ContentBeyondTheLimitIsNotSealed) {
  SealKey key;
  ASSERT_EQ(NewSealKey(Bytes("passphrase"), kMinSealCosts, &key), SealStatus::kOk);
  std::vector<std::uint8_t> file;
  // One byte over the limit. The view taken below drops the first character without copying and so
  // lands exactly on kMaxSealedContent.
  std::string big(kMaxSealedContent + 1, 'a');
  EXPECT_EQ(SealContent(key, Bytes(big), &file), SealStatus::kTooLarge);
  EXPECT_EQ(SealContent(key, Bytes(std::string_view(big).substr(1)), &file), SealStatus::kOk);
}

}  // namespace
}  // namespace twk
