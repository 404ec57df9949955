// Any bytes as a sealed file, as the content of one, and as the place of a damage: reading
// never crashes, never accepts bytes that were not sealed with the key, gives back exactly what
// was sealed, and calls every flipped byte or cut a broken seal.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/seal/sealed_format.h"

namespace {

const twk::SealKey& Key() {
  static const twk::SealKey key = [] {
    twk::SealKey k;
    const char passphrase[] = "fuzz passphrase";
    if (twk::NewSealKey({reinterpret_cast<const std::uint8_t*>(passphrase), sizeof passphrase - 1},
                        twk::kMinSealCosts, &k) != twk::SealStatus::kOk) {
      std::abort();
    }
    return k;
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that any read past the end is caught.
  const std::vector<std::uint8_t> bytes(data, data + size);
  twk::ClassifySeal(bytes);
  twk::SealParams params;
  twk::ReadSealParams(bytes, &params);
  twk::SecureBuffer plain;
  if (twk::OpenSealed(Key(), bytes, &plain) == twk::SealStatus::kOk) std::abort();

  std::vector<std::uint8_t> sealed;
  if (twk::SealContent(Key(), twk::SealRole::kData, bytes, &sealed) != twk::SealStatus::kOk)
    std::abort();
  if (twk::OpenSealed(Key(), sealed, &plain) != twk::SealStatus::kOk || plain.size() != size ||
      (size > 0 && std::memcmp(plain.data(), data, size) != 0)) {
    std::abort();
  }
  if (size < 5) return 0;
  std::uint32_t at = 0;
  std::memcpy(&at, data, sizeof at);
  at %= static_cast<std::uint32_t>(sealed.size());
  std::vector<std::uint8_t> damaged = sealed;
  damaged[at] ^= static_cast<std::uint8_t>(data[4] | 1);
  if (twk::OpenSealed(Key(), damaged, &plain) != twk::SealStatus::kBroken) std::abort();
  const std::vector<std::uint8_t> cut(sealed.begin(), sealed.begin() + at);
  if (twk::OpenSealed(Key(), cut, &plain) != twk::SealStatus::kBroken) std::abort();
  return 0;
}
