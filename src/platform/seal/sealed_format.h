#pragma once
// The sealed file: a register's bytes encrypted with a key derived from a passphrase. A fixed
// header (magic, version, Argon2id salt and costs, key check, digest), then the content as an
// XChaCha20-Poly1305 secretstream in chunks of kSealChunkSize bytes, the header bound to the
// first chunk and the last chunk tagged final. docs/sealed-format.md describes the bytes.

#include "platform/host_room.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/secure_buffer.h"

namespace twk {

// The first bytes of every sealed file. The byte 26 in front makes a build that knows nothing
// of sealing read the file as an empty register.
inline constexpr std::string_view kSealMagic{"\x1aTWKSEAL", 8};
// Version 2 names the file's role in its header; version 1 files (no role) still open.
inline constexpr std::uint8_t kSealVersion = 2;
// Header bytes before the first chunk, the secretstream header included.
inline constexpr std::size_t kSealHeaderSize = 96;
// Plain bytes per chunk; only the last chunk is shorter (and may be empty).
inline constexpr std::size_t kSealChunkSize = 65536;
// The largest plain content a sealed file may hold: it is kept whole in locked memory.
inline constexpr std::size_t kMaxSealedContent = 4u << 20;

// Argon2id costs: passes over memory and the memory in bytes.
struct SealCosts {
  std::uint32_t opslimit = 0;
  std::uint64_t memlimit = 0;
  bool operator==(const SealCosts&) const = default;
};
// About half a second on a current machine.
inline constexpr SealCosts kDefaultSealCosts{3, 256u << 20};
// The most a stored header may ask for; beyond it the file is refused, not derived.
inline constexpr SealCosts kMaxSealCosts{16, 1u << 30};
// The least libsodium's Argon2id accepts; tests use it to stay fast.
inline constexpr SealCosts kMinSealCosts{1, 8192};

// Which register file a sealed file was written as. The header names it and the first chunk
// authenticates the header, so a file copied over the other one is found out with the key.
// kNone: a first-version file, or (opening) a file whose role is not checked.
enum class SealRole : std::uint8_t { kNone = 0, kData = 1, kEncoded = 2 };

// What a header records about the key that sealed it.
struct SealParams {
  SealCosts costs;
  std::array<std::uint8_t, 16> salt{};
  std::array<std::uint8_t, 16> check{};  // tells a wrong passphrase from a damaged file
  bool operator==(const SealParams&) const = default;
};

// A key derived from a passphrase, with the parameters that a header of it records.
struct SealKey {
  SealParams params;
  SecureBuffer streamKey;
};

enum class SealStatus {
  kOk,
  kBroken,           // not a sealed file this build can read, or damaged, truncated, extended
  kWrongPassphrase,  // the key check does not match the passphrase
  kTooLarge,         // beyond kMaxSealedContent
  kNoMemory,         // the derivation or the content does not fit in memory
};

// How the start of a file reads.
enum class FileSeal { kPlain, kSealed, kBroken };
// `start` is the file's first bytes, kSealHeaderSize of them when the file has as many.
// kSealed when they begin with the whole magic (damaged or not: ReadSealParams tells);
// kBroken when they are a header whose digest checks with the magic put in place of its first
// eight bytes (a damaged magic); kPlain otherwise. No plain register is ever taken for a
// damaged seal by a likeness to the magic alone.
FileSeal ClassifySeal(std::span<const std::uint8_t> start);

// Reads the key parameters of sealed file `file`, and its role into *role when given. kBroken
// for a header this build does not know, costs outside kMinSealCosts..kMaxSealCosts, or a file
// too short for a header.
SealStatus ReadSealParams(std::span<const std::uint8_t> file, SealParams* params,
                          SealRole* role = nullptr);

// Derives the key of `params` from `passphrase`. kWrongPassphrase when its check differs,
// kNoMemory when the derivation cannot get its memory.
SealStatus DeriveSealKey(std::span<const std::uint8_t> passphrase, const SealParams& params,
                         SealKey* key);
// A key for a new seal: a fresh random salt and `costs`. kNoMemory as DeriveSealKey.
SealStatus NewSealKey(std::span<const std::uint8_t> passphrase, SealCosts costs, SealKey* key);

// The bytes of a sealed file of role `role` (not kNone) holding `plain`, under a fresh stream
// header. kTooLarge beyond kMaxSealedContent.
SealStatus SealContent(const SealKey& key, SealRole role, std::span<const std::uint8_t> plain,
                       std::vector<std::uint8_t>* file);
// The plain content of sealed file `file` into *plain. kWrongPassphrase when `key` is not the
// file's key; kBroken when its header, a chunk, the chunk order or the final tag is wrong, it
// ends early or goes on after the final chunk, or when `expected` is a role and the file names
// another one; kTooLarge beyond kMaxSealedContent.
SealStatus OpenSealed(const SealKey& key, std::span<const std::uint8_t> file, SecureBuffer* plain,
                      SealRole expected = SealRole::kNone);

}  // namespace twk
