/*
 * Turns a passphrase into a key, and with it turns register bytes into a sealed file and back. For
 * a new seal, NewSealKey makes the key and SealContent writes header and chunks. To open one,
 * ReadSealParams must first yield the costs, salt and check that DeriveSealKey needs, and
 * OpenSealed then accepts only a key with those same params. Nothing is kept between calls: what
 * ties key and file together is the SealParams stored in both.
 */
#include "platform/seal/sealed_format.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace twk {

namespace {

// Byte offsets in the header, each field starting where the one before ends. Moving one changes
// the format, and files already written would no longer open.
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kAlgorithmAt = 9;
constexpr std::size_t kRoleAt = 10;  // reserved (zero) in version 1
constexpr std::size_t kReservedAt = 11;
constexpr std::uint8_t kFirstVersion = 1;
constexpr std::size_t kOpsAt = 12;
constexpr std::size_t kMemAt = 16;
constexpr std::size_t kSaltAt = 24;
constexpr std::size_t kCheckAt = 40;
constexpr std::size_t kDigestAt = 56;
constexpr std::size_t kStreamHeaderAt = 72;
// Stored size of a full chunk: 65536 plain bytes plus 17 of tag and authenticator, so 65553.
constexpr std::size_t kChunkBytes = kSealChunkSize + crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "TWKSEAL1";
constexpr std::uint64_t kStreamKeyId = 1;
constexpr std::uint64_t kCheckId = 2;

static_assert(kStreamHeaderAt + crypto_secretstream_xchacha20poly1305_HEADERBYTES ==
              kSealHeaderSize);
static_assert(crypto_pwhash_argon2id_SALTBYTES == 16);
static_assert(crypto_secretstream_xchacha20poly1305_KEYBYTES == crypto_kdf_KEYBYTES);

// Least significant byte first whatever the host's byte order: 8192 in 4 bytes is stored as 00 20
// 00 00.
void PutLittle(std::uint8_t* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLittle(const std::uint8_t* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// Both bounds are inclusive. A header's costs are read before any key can authenticate them, so
// this limit is what stops a file from demanding more than 16 passes or 1 GiB.
bool CostsAllowed(const SealCosts& costs) {
  return costs.opslimit >= kMinSealCosts.opslimit && costs.opslimit <= kMaxSealCosts.opslimit &&
         costs.memlimit >= kMinSealCosts.memlimit && costs.memlimit <= kMaxSealCosts.memlimit;
}

// The stream key and the key check, both drawn from the derived master key.
SealStatus FinishKey(const SecureBuffer& master, SealKey* key) {
  // Separate subkey ids give unrelated outputs, so the check can stand openly in the header
  // without revealing the stream key. Changing an id or the context would make existing files fail
  // their key check.
  key->streamKey = SecureBuffer(crypto_secretstream_xchacha20poly1305_KEYBYTES);
  crypto_kdf_derive_from_key(key->streamKey.data(), key->streamKey.size(), kStreamKeyId,
                             kKdfContext, master.data());
  crypto_kdf_derive_from_key(key->params.check.data(), key->params.check.size(), kCheckId,
                             kKdfContext, master.data());
  return SealStatus::kOk;
}

SealStatus Derive(std::span<const std::uint8_t> passphrase, const SealParams& params,
                  SealKey* key) {
  // Comes before the first SecureBuffer, whose allocation would throw rather than return a status.
  if (!SodiumReady()) return SealStatus::kNoMemory;
  if (!CostsAllowed(params.costs)) return SealStatus::kBroken;
  SecureBuffer master(crypto_kdf_KEYBYTES);
  // The narrowing of memlimit loses nothing, since CostsAllowed has already capped it at 1 GiB.
  if (crypto_pwhash(master.data(), master.size(), reinterpret_cast<const char*>(passphrase.data()),
                    passphrase.size(), params.salt.data(), params.costs.opslimit,
                    static_cast<std::size_t>(params.costs.memlimit),
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return SealStatus::kNoMemory;
  }
  // Only costs and salt are copied; the check is computed by FinishKey, not taken from `params`,
  // which is what lets DeriveSealKey compare the two.
  key->params.costs = params.costs;
  key->params.salt = params.salt;
  return FinishKey(master, key);
}

// The header digest of `header`'s first kDigestAt bytes, read with the whole magic in front:
// a damaged magic still shows whether the rest is a header.
void HeaderDigest(const std::uint8_t* header, std::uint8_t* digest) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, kStreamHeaderAt - kDigestAt);
  crypto_generichash_update(&state, reinterpret_cast<const std::uint8_t*>(kSealMagic.data()),
                            kSealMagic.size());
  crypto_generichash_update(&state, header + kSealMagic.size(), kDigestAt - kSealMagic.size());
  crypto_generichash_final(&state, digest, kStreamHeaderAt - kDigestAt);
}

bool DigestChecks(const std::uint8_t* header) {
  std::uint8_t digest[kStreamHeaderAt - kDigestAt];
  HeaderDigest(header, digest);
  return sodium_memcmp(digest, header + kDigestAt, sizeof digest) == 0;
}

void WriteHeader(const SealParams& params, SealRole role, std::uint8_t* header) {
  std::memcpy(header, kSealMagic.data(), kSealMagic.size());
  header[kVersionAt] = kSealVersion;
  header[kAlgorithmAt] = crypto_pwhash_ALG_ARGON2ID13;
  header[kRoleAt] = static_cast<std::uint8_t>(role);
  header[kReservedAt] = 0;
  PutLittle(header + kOpsAt, params.costs.opslimit, 4);
  PutLittle(header + kMemAt, params.costs.memlimit, 8);
  std::memcpy(header + kSaltAt, params.salt.data(), params.salt.size());
  std::memcpy(header + kCheckAt, params.check.data(), params.check.size());
  // Must stay last, as it hashes the fields written above.
  HeaderDigest(header, header + kDigestAt);
}

using StreamState = crypto_secretstream_xchacha20poly1305_state;

}  // namespace

FileSeal ClassifySeal(std::span<const std::uint8_t> start) {
  // The magic alone decides here, so a file cut off inside its header still counts as sealed and
  // is then refused by ReadSealParams instead of passing as plain.
  if (start.size() >= kSealMagic.size() &&
      std::equal(kSealMagic.begin(), kSealMagic.end(), start.begin(),
                 [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; })) {
    return FileSeal::kSealed;
  }
  // A flipped bit in the magic must not make a sealed file read as plain bytes; only a header
  // whose digest checks tells one, so no plain register resembling the magic is refused.
  if (start.size() >= kSealHeaderSize && SodiumReady() && DigestChecks(start.data())) {
    return FileSeal::kBroken;
  }
  return FileSeal::kPlain;
}

SealStatus ReadSealParams(std::span<const std::uint8_t> file, SealParams* params, SealRole* role) {
  if (!SodiumReady()) return SealStatus::kNoMemory;
  if (file.size() < kSealHeaderSize || ClassifySeal(file) != FileSeal::kSealed) {
    return SealStatus::kBroken;
  }
  const std::uint8_t* h = file.data();
  // The digest tells a damaged header from a wrong passphrase: without it, a flipped bit in
  // the salt would read as the wrong passphrase.
  if (!DigestChecks(h)) return SealStatus::kBroken;
  const std::uint8_t stored = h[kRoleAt];
  // The role byte is judged by version: version 1 must hold 0, version 2 must hold 1 or 2. A
  // version 2 file with role 0 is refused, so kNone from here on means a version 1 file.
  const bool roleKnown = h[kVersionAt] == kFirstVersion
                             ? stored == 0
                             : h[kVersionAt] == kSealVersion &&
                                   (stored == static_cast<std::uint8_t>(SealRole::kData) ||
                                    stored == static_cast<std::uint8_t>(SealRole::kEncoded));
  if (!roleKnown || h[kAlgorithmAt] != crypto_pwhash_ALG_ARGON2ID13 || h[kReservedAt] != 0) {
    return SealStatus::kBroken;
  }
  // Costs are stored before they are checked, so *params is meaningful only after kOk.
  params->costs.opslimit = static_cast<std::uint32_t>(GetLittle(h + kOpsAt, 4));
  params->costs.memlimit = GetLittle(h + kMemAt, 8);
  if (!CostsAllowed(params->costs)) return SealStatus::kBroken;
  std::memcpy(params->salt.data(), h + kSaltAt, params->salt.size());
  std::memcpy(params->check.data(), h + kCheckAt, params->check.size());
  if (role) *role = static_cast<SealRole>(stored);
  return SealStatus::kOk;
}

SealStatus DeriveSealKey(std::span<const std::uint8_t> passphrase, const SealParams& params,
                         SealKey* key) {
  // Derived into a local, so the caller's *key stays as it was when the passphrase is wrong.
  SealKey derived;
  if (SealStatus s = Derive(passphrase, params, &derived); s != SealStatus::kOk) return s;
  // The check is public; comparing it in constant time costs nothing and leaks nothing.
  if (sodium_memcmp(derived.params.check.data(), params.check.data(), params.check.size()) != 0) {
    return SealStatus::kWrongPassphrase;
  }
  *key = std::move(derived);
  return SealStatus::kOk;
}

// The fresh salt makes each call's key different, even for the same passphrase. Costs outside the
// allowed range come back as kBroken from Derive.
SealStatus NewSealKey(std::span<const std::uint8_t> passphrase, SealCosts costs, SealKey* key) {
  if (!SodiumReady()) return SealStatus::kNoMemory;
  SealParams params;
  params.costs = costs;
  randombytes_buf(params.salt.data(), params.salt.size());
  return Derive(passphrase, params, key);
}

SealStatus SealContent(const SealKey& key, SealRole role, std::span<const std::uint8_t> plain,
                       std::vector<std::uint8_t>* file) {
  if (plain.size() > kMaxSealedContent) return SealStatus::kTooLarge;
  if (!SodiumReady()) return SealStatus::kNoMemory;
  // One more than the full chunks, so the last is always short: 0 bytes give one empty chunk,
  // 65535 give one, and 65536 give a full chunk and an empty one, a file of 96 + 65536 + 2 * 17 =
  // 65666 bytes.
  const std::size_t chunks = plain.size() / kSealChunkSize + 1;
  file->assign(
      kSealHeaderSize + plain.size() + chunks * crypto_secretstream_xchacha20poly1305_ABYTES, 0);
  std::uint8_t* out = file->data();
  WriteHeader(key.params, role, out);
  // The stream state contains key material, so it lives in locked memory that is wiped on release.
  SecureBuffer state(sizeof(StreamState));
  auto* st = reinterpret_cast<StreamState*>(state.data());
  // Writes the stream header into bytes 72 to 95. It has to run before the first push, which
  // authenticates all 96 header bytes.
  crypto_secretstream_xchacha20poly1305_init_push(st, out + kStreamHeaderAt, key.streamKey.data());
  std::size_t at = kSealHeaderSize;
  for (std::size_t i = 0; i < chunks; ++i) {
    std::size_t from = i * kSealChunkSize;
    std::size_t n = std::min(kSealChunkSize, plain.size() - from);
    bool last = i + 1 == chunks;
    unsigned long long written = 0;
    crypto_secretstream_xchacha20poly1305_push(
        st, out + at, &written, plain.data() + from, n, i == 0 ? out : nullptr,
        i == 0 ? kSealHeaderSize : 0,
        last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
             : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
    at += static_cast<std::size_t>(written);
  }
  return SealStatus::kOk;
}

SealStatus OpenSealed(const SealKey& key, std::span<const std::uint8_t> file, SecureBuffer* plain,
                      SealRole expected) {
  SealParams params;
  SealRole role = SealRole::kNone;
  if (SealStatus s = ReadSealParams(file, &params, &role); s != SealStatus::kOk) return s;
  // The role is authenticated with the header below; a first-version file names none.
  if (expected != SealRole::kNone && role != SealRole::kNone && role != expected) {
    return SealStatus::kBroken;
  }
  // A key made under another salt or other costs is refused here even if its passphrase is right;
  // the caller has to derive one from this file's own params.
  if (params.costs != key.params.costs || params.salt != key.params.salt ||
      params.check != key.params.check) {
    return SealStatus::kWrongPassphrase;
  }
  if (!SodiumReady()) return SealStatus::kNoMemory;
  const std::size_t body = file.size() - kSealHeaderSize;
  // Rounds up, so a short last chunk counts: a body of 65570 bytes is 65553 + 17, two chunks.
  const std::size_t chunks = (body + kChunkBytes - 1) / kChunkBytes;
  // A bare header is not an empty register, which still has one 17-byte chunk.
  if (chunks == 0) return SealStatus::kBroken;
  // Tested before the plain buffer is allocated, so an oversized file costs no locked memory.
  // Exactly 4 MiB passes: 65 chunks, the last one empty.
  if (body > kMaxSealedContent + chunks * crypto_secretstream_xchacha20poly1305_ABYTES) {
    return SealStatus::kTooLarge;
  }
  SecureBuffer state(sizeof(StreamState));
  auto* st = reinterpret_cast<StreamState*>(state.data());
  if (crypto_secretstream_xchacha20poly1305_init_pull(st, file.data() + kStreamHeaderAt,
                                                      key.streamKey.data()) != 0) {
    return SealStatus::kBroken;
  }
  // Room for every chunk at full size, so no pull can write past the end.
  SecureBuffer out(kSealChunkSize * chunks);
  std::size_t got = 0;
  std::size_t at = kSealHeaderSize;
  for (std::size_t i = 0; i < chunks; ++i) {
    std::size_t n = std::min(kChunkBytes, file.size() - at);
    if (n < crypto_secretstream_xchacha20poly1305_ABYTES) return SealStatus::kBroken;
    unsigned long long length = 0;
    unsigned char tag = 0;
    // Each pull advances the state, so a chunk that is swapped, repeated or dropped makes
    // authentication fail. The header goes in with the first chunk, as it did when sealing.
    if (crypto_secretstream_xchacha20poly1305_pull(
            st, out.data() + got, &length, &tag, file.data() + at, n,
            i == 0 ? file.data() : nullptr, i == 0 ? kSealHeaderSize : 0) != 0) {
      return SealStatus::kBroken;
    }
    bool last = i + 1 == chunks;
    // A final tag anywhere but on the last chunk is data after the end; none on it, a cut file.
    if ((tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) != last) {
      return SealStatus::kBroken;
    }
    // The library also defines push and rekey tags; SealContent writes neither, so they are
    // refused.
    if (tag != crypto_secretstream_xchacha20poly1305_TAG_FINAL &&
        tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) {
      return SealStatus::kBroken;
    }
    got += static_cast<std::size_t>(length);
    at += n;
  }
  // Shrinks to the real length in place. *plain is assigned only now, after the final tag was
  // seen, so a failed open never hands out partial content.
  out.Resize(got);
  *plain = std::move(out);
  return SealStatus::kOk;
}

}  // namespace twk
