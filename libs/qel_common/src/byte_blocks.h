// Sixteen bytes in one vector register, which every target has (SSE2 on x86-64, NEON on
// arm64), through the compilers' generic vector types. The scans over message texts (the
// UTF-8 check, the JSON string scans) test a block, or four at once, where a byte loop would
// take a step per byte; below a block they go a word of eight bytes at a time. Byte order in a
// block or a word is memory order on every target (little-endian).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qel_common::byte_blocks {

using Block = uint8_t __attribute__((vector_size(16)));
inline constexpr size_t BLOCK_SIZE = sizeof(Block);

inline Block load(const char* at) {
  Block block;
  std::memcpy(&block, at, sizeof block);
  return block;
}

inline uint64_t load_word(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Whether any byte of `mask` (a block, or what comparing one gives) is not zero.
template <typename Mask>
inline bool any(Mask mask) {
  static_assert(sizeof mask == 2 * sizeof(uint64_t));
  uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// The smaller of each pair of bytes.
inline Block min(Block a, Block b) { return a < b ? a : b; }

// Each byte's position in its block.
inline constexpr Block INDICES = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The position of the first byte of `mask` (what comparing a block gives) that is not zero;
// false when there is none.
template <typename Mask>
inline bool first_set(Mask mask, size_t& position) {
  static_assert(sizeof mask == 2 * sizeof(uint64_t));
  uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  if (halves[0] != 0) {
    position = static_cast<size_t>(std::countr_zero(halves[0])) >> 3;
    return true;
  }
  if (halves[1] != 0) {
    position = 8 + (static_cast<size_t>(std::countr_zero(halves[1])) >> 3);
    return true;
  }
  return false;
}

}  // namespace qel_common::byte_blocks
