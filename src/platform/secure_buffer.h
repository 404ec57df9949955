#pragma once
// Bytes that must not outlive their use: the key of a sealed register and its plain content.
// They live in libsodium's guarded allocation (locked in memory where RLIMIT_MEMLOCK allows,
// guard pages around, wiped when released), so they never reach swap or a core file while the
// lock holds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace twk {

class SecureBuffer {
 public:
  SecureBuffer() = default;
  // `size` zero bytes. Throws std::bad_alloc when the allocation fails.
  explicit SecureBuffer(std::size_t size);
  explicit SecureBuffer(std::string_view bytes);
  ~SecureBuffer();
  SecureBuffer(SecureBuffer&& other) noexcept;
  SecureBuffer& operator=(SecureBuffer&& other) noexcept;
  SecureBuffer(const SecureBuffer&) = delete;
  SecureBuffer& operator=(const SecureBuffer&) = delete;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<std::uint8_t> span() { return {data_, size_}; }
  std::span<const std::uint8_t> span() const { return {data_, size_}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

  // Changes the size to `size`, keeping the bytes that fit; new bytes are zero. Growth moves
  // the content into a larger guarded block (at least double) and wipes the old one.
  void Resize(std::size_t size);
  // Appends `bytes`.
  void Append(std::span<const std::uint8_t> bytes);

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Wipes `bytes` so the compiler cannot drop the stores: for the copies of card text and
// passphrases that live outside a SecureBuffer.
void WipeBytes(void* bytes, std::size_t size);

// Whether the locked-memory limit (RLIMIT_MEMLOCK) refused a buffer: its bytes may then reach
// swap. The program says so at its end.
bool LockedMemoryRefused();
inline constexpr const char* kLockedMemoryNote =
    "tallywick: locked memory (ulimit -l) is too small: cards may reach swap";

// Initialises libsodium once; false when it cannot run on this machine.
bool SodiumReady();

}  // namespace twk
