#include "libs/qel_common/src/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qel_common {

ByteBuffer::ByteBuffer(size_t capacity) {
  if (capacity > 0) grow_to(capacity);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : storage_(std::exchange(other.storage_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      begin_(std::exchange(other.begin_, 0)),
      end_(std::exchange(other.end_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(storage_);
    storage_ = std::exchange(other.storage_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    begin_ = std::exchange(other.begin_, 0);
    end_ = std::exchange(other.end_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() { std::free(storage_); }

namespace {
// Held bytes up to this many are moved to the front to make room: a few header or message
// bytes left over after the last whole frame.
constexpr size_t SMALL_LEFTOVER = 16 * 1024;
// A larger leftover (most of a big frame) would be copied a second time by the move, so the
// storage doubles instead, up to this size; past it, the move is rare next to the bytes that
// pass through the buffer between two moves.
constexpr size_t LEFTOVER_GROWTH_LIMIT = 512 * 1024;
}  // namespace

void ByteBuffer::reserve(size_t additional) {
  if (capacity_ - end_ >= additional) return;
  const bool fits = capacity_ - size() >= additional;
  if (fits && (size() <= SMALL_LEFTOVER || capacity_ >= LEFTOVER_GROWTH_LIMIT)) {
    std::memmove(storage_, storage_ + begin_, size());
    end_ = size();
    begin_ = 0;
    return;
  }
  grow_to(fits ? std::min(2 * capacity_, LEFTOVER_GROWTH_LIMIT) : size() + additional);
}

void ByteBuffer::commit(size_t n) {
  if (n > capacity_ - end_) std::abort();
  end_ += n;
}

void ByteBuffer::append(std::span<const uint8_t> bytes) {
  if (capacity_ - end_ < bytes.size()) {
    reserve(std::max(bytes.size(), capacity_));
  }
  if (!bytes.empty()) std::memcpy(storage_ + end_, bytes.data(), bytes.size());
  end_ += bytes.size();
}

void ByteBuffer::consume(size_t n) {
  if (n > size()) std::abort();
  begin_ += n;
  if (begin_ == end_) begin_ = end_ = 0;
}

void ByteBuffer::truncate(size_t n) {
  if (n > size()) std::abort();
  end_ = begin_ + n;
  if (begin_ == end_) begin_ = end_ = 0;
}

void ByteBuffer::grow_to(size_t capacity) {
  if (capacity < PAGE_ALIGNED_FROM) {
    // Bytes already taken off the front are not worth carrying into the new storage.
    if (begin_ > 0) {
      std::memmove(storage_, storage_ + begin_, size());
      end_ = size();
      begin_ = 0;
    }
    auto* grown = static_cast<uint8_t*>(std::realloc(storage_, capacity));
    if (grown == nullptr) std::abort();
    storage_ = grown;
    capacity_ = capacity;
    return;
  }
  // realloc keeps no alignment, so the held bytes are copied over; growth is rare next to the
  // bytes that pass through a buffer.
  const size_t pages = (capacity + PAGE_ALIGNED_FROM - 1) / PAGE_ALIGNED_FROM;
  auto* grown =
      static_cast<uint8_t*>(std::aligned_alloc(PAGE_ALIGNED_FROM, pages * PAGE_ALIGNED_FROM));
  if (grown == nullptr) std::abort();
  if (!empty()) std::memcpy(grown, storage_ + begin_, size());
  std::free(storage_);
  storage_ = grown;
  capacity_ = pages * PAGE_ALIGNED_FROM;
  end_ = size();
  begin_ = 0;
}

}  // namespace qel_common
