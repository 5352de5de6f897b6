// A growable byte buffer filled at the back and drained from the front: the read and write
// buffers of the framed connections (local channel, TCP streams). Taking bytes off the front
// moves nothing; the bytes still held move to the front only when room is needed at the back
// and they are few (or the buffer is large), and the buffer grows by what its caller asks for,
// or to twice its size (up to 512 KiB) rather than move a large leftover. Storage of a page
// or more starts on a page boundary (see PAGE_ALIGNED_FROM).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qel_common {

class ByteBuffer {
 public:
  // Storage of at least this many bytes is a whole number of pages starting on a page
  // boundary: on some processors the kernel's copy into a receive buffer, and a large copy
  // whose destination lies a few bytes past its source modulo the page size, run several
  // times slower than aligned ones, and where a malloc'd block starts depends on what the
  // heap held before. Smaller buffers are not worth a page.
  static constexpr size_t PAGE_ALIGNED_FROM = 4096;

  explicit ByteBuffer(size_t capacity = 0);
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer();

  size_t size() const { return end_ - begin_; }
  bool empty() const { return begin_ == end_; }
  size_t capacity() const { return capacity_; }
  // The bytes held. Valid until the buffer is next changed (a `consume` of all of them
  // included, which keeps them in place for the caller that just took them).
  std::span<const uint8_t> bytes() const { return {storage_ + begin_, size()}; }
  // The same, to change in place.
  std::span<uint8_t> bytes() { return {storage_ + begin_, size()}; }

  // Makes room for at least `additional` bytes after the held ones: moves them to the front
  // when they are few, else grows the storage (see above).
  void reserve(size_t additional);
  // The room after the held bytes; `commit(n)` then takes the first n bytes written there.
  std::span<uint8_t> spare() { return {storage_ + end_, capacity_ - end_}; }
  void commit(size_t n);
  // Appends, growing the storage at least twofold when it must grow (our own data only:
  // never used for bytes whose amount a peer decides).
  void append(std::span<const uint8_t> bytes);
  // Drops `n` bytes from the front.
  void consume(size_t n);
  // Keeps the first `n` bytes held and drops the rest.
  void truncate(size_t n);

 private:
  void grow_to(size_t capacity);

  uint8_t* storage_ = nullptr;  // from malloc or aligned_alloc, released with free
  size_t capacity_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace qel_common
