#include "platform/secure_buffer.h"

#include <sodium.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace twk {

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

namespace {

bool lockRefused = false;

std::uint8_t* Allocate(std::size_t capacity) {
  if (!SodiumReady()) throw std::bad_alloc();
  // A zero-sized guarded block still gets its guard pages; one byte keeps the call defined.
  void* block = sodium_malloc(std::max<std::size_t>(capacity, 1));
  if (!block) throw std::bad_alloc();
  // The allocation locks what it can and carries on silently; locking again costs nothing
  // for pages locked already and tells whether the limit refused these.
  if (!lockRefused && mlock(block, std::max<std::size_t>(capacity, 1)) != 0) lockRefused = true;
  std::memset(block, 0, std::max<std::size_t>(capacity, 1));
  return static_cast<std::uint8_t*>(block);
}

}  // namespace

SecureBuffer::SecureBuffer(std::size_t size)
    : data_(Allocate(size)), size_(size), capacity_(size) {}

SecureBuffer::SecureBuffer(std::string_view bytes) : SecureBuffer(bytes.size()) {
  std::memcpy(data_, bytes.data(), bytes.size());
}

SecureBuffer::~SecureBuffer() {
  if (data_) sodium_free(data_);  // wipes before it unmaps
}

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept {
  if (this != &other) {
    if (data_) sodium_free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void SecureBuffer::Resize(std::size_t size) {
  if (size > capacity_ || !data_) {
    std::size_t capacity = std::max({size, 2 * capacity_, std::size_t{256}});
    std::uint8_t* grown = Allocate(capacity);
    if (data_) {
      std::memcpy(grown, data_, size_);
      sodium_free(data_);
    }
    data_ = grown;
    capacity_ = capacity;
  } else if (size < size_) {
    sodium_memzero(data_ + size, size_ - size);
  }
  size_ = size;
}

void SecureBuffer::Append(std::span<const std::uint8_t> bytes) {
  std::size_t at = size_;
  Resize(size_ + bytes.size());
  if (!bytes.empty()) std::memcpy(data_ + at, bytes.data(), bytes.size());
}

bool LockedMemoryRefused() {
  return lockRefused;
}

void WipeBytes(void* bytes, std::size_t size) {
  if (bytes && size > 0) sodium_memzero(bytes, size);
}

}  // namespace twk
