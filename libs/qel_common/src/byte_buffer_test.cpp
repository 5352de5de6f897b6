#include "libs/qel_common/src/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qel_common {
namespace {

std::vector<uint8_t> counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  return bytes;
}

// Making room either moves the held bytes to the front or grows the storage: both must keep
// every held byte and give the room asked for, whether the leftover is small, large, or large
// in a buffer past the growth limit. Storage of a page or more starts on a page boundary
// however it came about, since growing it copies rather than reallocates in place.
TEST(ByteBuffer, Reserve_KeepsTheHeldBytesAndGivesTheRoom) {
  struct Case {
    const char* name;
    size_t capacity;
    size_t filled;
    size_t consumed;
    size_t additional;
    bool moved_in_place;  // the room came from moving, the capacity stays
  } cases[] = {
      {"room after the held bytes already", 1024, 100, 50, 900, true},
      {"small leftover moved to the front", 64 * 1024, 64 * 1024, 60 * 1024, 100, true},
      {"large leftover: storage doubles", 128 * 1024, 128 * 1024, 3, 3, false},
      {"large leftover past the limit: moved", 1024 * 1024, 1024 * 1024, 512 * 1024, 100, true},
      {"no room anywhere: grows to the need", 1024, 1024, 0, 4096, false},
      {"small storage grown to pages", 100, 100, 0, 5000, false},
      {"grown behind bytes taken off the front", 8192, 8192, 3, 64 * 1024, false},
      {"grown past the heap's own mapping size", 64 * 1024, 64 * 1024, 0, 1024 * 1024, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer buffer(c.capacity);
    buffer.append(counting(c.filled));
    buffer.consume(c.consumed);
    const std::vector<uint8_t> held(buffer.bytes().begin(), buffer.bytes().end());
    buffer.reserve(c.additional);
    EXPECT_EQ(std::vector<uint8_t>(buffer.bytes().begin(), buffer.bytes().end()), held);
    EXPECT_GE(buffer.spare().size(), c.additional);
    EXPECT_EQ(buffer.capacity() == c.capacity, c.moved_in_place);
    if (buffer.capacity() >= ByteBuffer::PAGE_ALIGNED_FROM) {
      const auto start = reinterpret_cast<uintptr_t>(buffer.spare().data() - buffer.size());
      EXPECT_EQ(start % ByteBuffer::PAGE_ALIGNED_FROM, 0u);
    }
  }
}

}  // namespace
}  // namespace qel_common
