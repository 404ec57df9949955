/*
 * Drives the sealed file format end to end: content is sealed under a passphrase, then read back,
 * damaged, cut or given another role, and the resulting status is checked. Opening goes in a set
 * order: ReadSealParams takes the key parameters from the header, DeriveSealKey combines them with
 * the passphrase, and OpenSealed decrypts with the key. Tests that already hold the key call
 * OpenSealed directly. Several tests change header bytes at fixed offsets, so a change of layout
 * has to be matched here.
 */
#include "platform/seal/sealed_format.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace twk {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Sealed {
  SealKey key;
  std::vector<std::uint8_t> file;
};

Sealed SealWith(std::string_view passphrase, const std::string& plain) {
  Sealed s;
  // EXPECT and not ASSERT, since gtest's ASSERT macros can only be used in functions returning
  // void. The minimum costs keep the password hash cheap across the many keys made here.
  EXPECT_EQ(NewSealKey(Bytes(passphrase), kMinSealCosts, &s.key), SealStatus::kOk);
  EXPECT_EQ(SealContent(s.key, SealRole::kData, Bytes(plain), &s.file), SealStatus::kOk);
  return s;
}

// Opens `file` as a reader knowing only the passphrase would.
SealStatus OpenWith(std::string_view passphrase, const std::vector<std::uint8_t>& file,
                    std::string* plain) {
  SealParams params;
  // A refusal at this step or the next returns before *plain is written, so a reused string keeps
  // its earlier text. After OpenSealed it is written whatever the status.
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
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<char>(i * 7 + size);
    Sealed s = SealWith("correct horse", plain);
    // Content that fills its last chunk is followed by an empty final one, so kSealChunkSize bytes
    // take two chunks and empty content still takes one. For 3 * kSealChunkSize + 7 the division
    // gives 3, plus 1 makes four chunks, each with ABYTES of overhead.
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
  ASSERT_EQ(SealContent(s.key, SealRole::kData, Bytes("\"Gold Card\",\"4000 1234\""), &again),
            SealStatus::kOk);
  // The key part of the header is the same, the stream header and the chunks are not.
  EXPECT_TRUE(std::equal(s.file.begin(), s.file.begin() + 72, again.begin()));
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
  EXPECT_EQ(OpenSealed(other.key, s.file, &out), SealStatus::kWrongPassphrase);
}

// The keyless digest keeps the two answers apart: a changed salt would lead to another key and
// look like a wrong passphrase, were the header not found damaged before a key is derived.
TEST(SealedFormat, AFlippedBitAnywhereIsABrokenSealNeverAWrongPassphrase) {
  // 100 bytes over a chunk give two chunks in the file, the first taking kSealChunkSize + 17
  // bytes. The offset kSealHeaderSize + kSealChunkSize + 20 therefore falls 3 bytes into the
  // second.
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
    for (int bit : {0, 7}) {
      std::vector<std::uint8_t> damaged = s.file;
      damaged[at] ^= static_cast<std::uint8_t>(1 << bit);
      std::string back;
      EXPECT_EQ(OpenWith("pass word", damaged, &back), SealStatus::kBroken) << at << ":" << bit;
    }
  }
}

// Each chunk authenticates on its own, so a file cut exactly between chunks holds only valid ones,
// and just the missing final chunk gives the cut away. This content makes two full chunks and one
// of 5 bytes, so kSealHeaderSize + chunk and kSealHeaderSize + 2 * chunk cut there.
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
  longer.push_back(0);
  SecureBuffer out;
  EXPECT_EQ(OpenSealed(s.key, longer, &out), SealStatus::kBroken);
  // Another sealed file's bytes after the final chunk.
  Sealed tail = SealWith("pass word", "z");
  longer = s.file;
  longer.insert(longer.end(), tail.file.begin() + kSealHeaderSize, tail.file.end());
  EXPECT_EQ(OpenSealed(s.key, longer, &out), SealStatus::kBroken);
}

// Writes a header with a valid digest, as a hostile program could.
std::vector<std::uint8_t> HeaderWithCosts(std::uint32_t ops, std::uint64_t mem) {
  // 17 is the size of an empty final chunk, which makes this the shortest length a sealed file can
  // have. Bytes not set below, such as the salt, stay zero; ReadSealParams judges the header and
  // needs no key.
  std::vector<std::uint8_t> h(kSealHeaderSize + 17, 0);
  std::copy(kSealMagic.begin(), kSealMagic.end(), h.begin());
  h[8] = 1;
  h[9] = crypto_pwhash_ALG_ARGON2ID13;
  for (int i = 0; i < 4; ++i) h[12 + i] = static_cast<std::uint8_t>(ops >> (8 * i));
  // Lowest byte first. A memory cost of 1 << 42 has its bit in byte 5 (42 = 5 * 8 + 2), so h[21]
  // becomes 4 and the other seven bytes stay 0.
  for (int i = 0; i < 8; ++i) h[16 + i] = static_cast<std::uint8_t>(mem >> (8 * i));
  // Has to come after the other fields are set, because the digest in bytes 56 to 71 covers bytes
  // 0 to 55. It takes no key, so a matching digest says nothing about whether the costs are
  // reasonable.
  crypto_generichash(h.data() + 56, 16, h.data(), 56, nullptr, 0);
  return h;
}

// Deriving a key spends the time and memory the header asks for, and 1 << 42 bytes would be 4 TiB.
// The values of kMaxSealCosts themselves are still allowed. ReadSealParams is given no passphrase,
// so a refusal from it cannot have cost a derivation.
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
  ASSERT_EQ(ReadSealParams(HeaderWithCosts(1, kMinSealCosts.memlimit), &params), SealStatus::kOk);
  std::vector<std::uint8_t> version = HeaderWithCosts(1, kMinSealCosts.memlimit);
  version[8] = kSealVersion + 1;
  // Without a new digest the changed version byte would be refused as damage, and the version
  // check would go untested.
  crypto_generichash(version.data() + 56, 16, version.data(), 56, nullptr, 0);
  EXPECT_EQ(ReadSealParams(version, &params), SealStatus::kBroken);
}

// The whole magic means sealed, whatever follows. Failing that, a full header whose digest still
// checks means a seal with a damaged magic, and the rest is plain. Likeness to the magic does not
// count, since a card's name may resemble it.
TEST(SealedFormat, OnlyTheWholeMagicOrAHeaderThatChecksTellsASeal) {
  const std::string good = [] {
    Sealed s = SealWith("pass word", "cards");
    return std::string(s.file.begin(), s.file.end());
  }();
  std::string damagedMagic = good;
  // Two bytes of the magic change while the digest keeps its old value. The digest covers the
  // magic too, so it can match only with the right magic put back in the first 8 bytes.
  damagedMagic[0] ^= 1;
  damagedMagic[5] ^= 0x40;
  std::string damagedDigest = damagedMagic;
  damagedDigest[60] ^= 1;
  const std::string card = "\",\"4000 1234\",\"1/99\",\"PO 1\",\"Austin\",\"555\",100,5\r\n";
  struct Case {
    std::string start;
    FileSeal expected;
  } cases[] = {
      {"", FileSeal::kPlain},
      {"\x1a", FileSeal::kPlain},  // an empty register with its end mark
      {"\"TWKSEAL Visa" + card, FileSeal::kPlain},
      {"\"TWKSEAX" + card, FileSeal::kPlain},
      {"\"xWKSEAL Gold" + card, FileSeal::kPlain},
      {"\x1aTWKSEAX" + std::string(200, 'x'), FileSeal::kPlain},
      {good, FileSeal::kSealed},
      {good.substr(0, 8), FileSeal::kSealed},  // cut short: ReadSealParams says broken
      {damagedMagic, FileSeal::kBroken},
      {damagedMagic.substr(0, kSealHeaderSize), FileSeal::kBroken},
      {damagedMagic.substr(0, kSealHeaderSize - 1), FileSeal::kPlain},
      {damagedDigest, FileSeal::kPlain},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifySeal(Bytes(c.start)), c.expected) << c.start;
  // A file that is no more than the start of the magic is a plain file of that content.
  for (std::size_t n = 2; n < kSealMagic.size(); ++n) {
    EXPECT_EQ(ClassifySeal(Bytes(kSealMagic.substr(0, n))), FileSeal::kPlain) << n;
  }
}

TEST(SealedFormat, AFileOpensOnlyInItsOwnRoleWhereARoleIsAsked) {
  Sealed s;
  ASSERT_EQ(NewSealKey(Bytes("pass word"), kMinSealCosts, &s.key), SealStatus::kOk);
  ASSERT_EQ(SealContent(s.key, SealRole::kEncoded, Bytes("shifted"), &s.file), SealStatus::kOk);
  SealParams params;
  // Preset to a value other than the expected one, so that the check below proves ReadSealParams
  // wrote it.
  SealRole role = SealRole::kNone;
  ASSERT_EQ(ReadSealParams(s.file, &params, &role), SealStatus::kOk);
  EXPECT_EQ(role, SealRole::kEncoded);
  SecureBuffer out;
  EXPECT_EQ(OpenSealed(s.key, s.file, &out, SealRole::kData), SealStatus::kBroken);
  EXPECT_EQ(OpenSealed(s.key, s.file, &out, SealRole::kEncoded), SealStatus::kOk);
  EXPECT_EQ(OpenSealed(s.key, s.file, &out), SealStatus::kOk);  // a backup: any role
  EXPECT_EQ(out.view(), "shifted");
  // A header rewritten to name the other role, its keyless digest made to match, fails the
  // authentication that the key gives.
  std::vector<std::uint8_t> renamed = s.file;
  renamed[10] = static_cast<std::uint8_t>(SealRole::kData);
  crypto_generichash(renamed.data() + 56, 16, renamed.data(), 56, nullptr, 0);
  // Passing here shows that the rewritten header is well formed, so the two refusals below come
  // from the keyed check in OpenSealed.
  ASSERT_EQ(ReadSealParams(renamed, &params, &role), SealStatus::kOk);
  EXPECT_EQ(OpenSealed(s.key, renamed, &out, SealRole::kData), SealStatus::kBroken);
  EXPECT_EQ(OpenSealed(s.key, renamed, &out), SealStatus::kBroken);
}

TEST(SealedFormat, AFileOfTheFirstVersionStillOpensInEveryRole) {
  // Written by the first version, whose header names no role: passphrase "first version".
  const std::string hex =
      "1a54574b5345414c0102000001000000002000000000000006a654e38c20506a53108fc4908a1862"
      "a22bc1460c4faaa94ce3c1bc944f326e01446acca0711fe959532fb8a3000e0dc9ba30fd16c85429"
      "af410b31b2afcae6c85fef8939f17a6aac83fefc35a150e02e47af4bb5d0c2c0406c9204eeb8f6f0"
      "d72dd61c7fe439f88a65ee295c79d80f757cce8ae2ec6231ba8f59e08620249cf7771bb90c665fcd"
      "891a11adbb3b9c9274";
  std::vector<std::uint8_t> file;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    file.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  ASSERT_EQ(file[8], 1);
  SealParams params;
  SealRole role = SealRole::kData;
  ASSERT_EQ(ReadSealParams(file, &params, &role), SealStatus::kOk);
  EXPECT_EQ(role, SealRole::kNone);
  SealKey key;
  ASSERT_EQ(DeriveSealKey(Bytes("first version"), params, &key), SealStatus::kOk);
  // A version 1 file has no role to compare, so whichever role is asked for is satisfied.
  for (SealRole expected : {SealRole::kNone, SealRole::kData, SealRole::kEncoded}) {
    SecureBuffer out;
    EXPECT_EQ(OpenSealed(key, file, &out, expected), SealStatus::kOk);
    EXPECT_EQ(out.view(),
              "\"Gold\",\"4000 1234\",\"1/99\",\"PO 1\",\"Austin\",\"555\",100,5\r\n\x1a");
  }
  // What it keys is written again in the current version, with a role.
  std::vector<std::uint8_t> again;
  ASSERT_EQ(SealContent(key, SealRole::kData, Bytes("x"), &again), SealStatus::kOk);
  EXPECT_EQ(again[8], kSealVersion);
  // Costs, salt and key check travel with the key, so the same passphrase opens the file after the
  // rewrite. The bytes before 12 and the digest from 56 on are left out, as the new version and
  // role change them.
  EXPECT_TRUE(std::equal(file.begin() + 12, file.begin() + 56, again.begin() + 12));
}

TEST(SealedFormat, ContentBeyondTheLimitIsNotSealed) {
  SealKey key;
  ASSERT_EQ(NewSealKey(Bytes("passphrase"), kMinSealCosts, &key), SealStatus::kOk);
  std::vector<std::uint8_t> file;
  std::string big(kMaxSealedContent + 1, 'a');
  EXPECT_EQ(SealContent(key, SealRole::kData, Bytes(big), &file), SealStatus::kTooLarge);
  // Dropping one character leaves exactly kMaxSealedContent, which is still accepted.
  EXPECT_EQ(SealContent(key, SealRole::kData, Bytes(std::string_view(big).substr(1)), &file),
            SealStatus::kOk);
}

}  // namespace
}  // namespace twk
