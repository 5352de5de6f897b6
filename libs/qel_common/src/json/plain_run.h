// The scan that the JSON reader and writer share for string contents: how many bytes in a row
// need no escape (neither a quote, a backslash nor a control character), a block of sixteen
// bytes at a time. The writer's form copies the run as it scans. Assumes a little-endian
// machine, as every target of this system is.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "libs/qel_common/src/byte_blocks.h"

namespace qel_common::json::detail {

// A byte needs an escape when it is a control character or a quote, both of which one test
// finds once bit 1 is flipped (the quote, 0x22, becomes 0x20, the controls stay below it and no
// other byte drops to 0x20 or below), or when it is a backslash.
inline constexpr uint8_t QUOTE_TO_SPACE = '"' ^ ' ';

// The high bit of each byte of `word` that needs an escape. The lowest bit set marks exactly the
// first such byte: a borrow only sets bits above a byte that meets its condition.
inline uint64_t escape_stops(uint64_t word) {
  constexpr uint64_t ONES = 0x0101010101010101;
  constexpr uint64_t HIGH_BITS = 0x8080808080808080;
  // A byte at most 0x20 once flipped, or equal to '\\', leaves a borrow in its high bit. The
  // tests share the `~word` mask: XOR with a byte below 0x80 keeps every high bit.
  uint64_t control_or_quote = (word ^ (ONES * QUOTE_TO_SPACE)) - ONES * (' ' + 1);
  uint64_t backslash = (word ^ (ONES * '\\')) - ONES;
  return (control_or_quote | backslash) & ~word & HIGH_BITS;
}

// The bytes of `block` that need an escape, as all-ones bytes.
inline auto block_stops(byte_blocks::Block block) {
  return ((block ^ QUOTE_TO_SPACE) <= ' ') | (block == '\\');
}

constexpr bool is_plain(char c) { return c != '"' && c != '\\' && static_cast<uint8_t>(c) >= 0x20; }

// Runs shorter than a block: a word at each end, or byte by byte below a word.
template <bool COPY>
[[gnu::always_inline]] inline size_t scan_short_run(const char* begin, size_t size, char* copy_to) {
  if (size < sizeof(uint64_t)) {
    size_t n = 0;
    while (n < size && is_plain(begin[n])) {
      if constexpr (COPY) copy_to[n] = begin[n];
      ++n;
    }
    return n;
  }
  auto scan = [&](size_t at) {
    uint64_t word = byte_blocks::load_word(begin + at);
    if constexpr (COPY) std::memcpy(copy_to + at, &word, sizeof word);
    return escape_stops(word);
  };
  if (uint64_t stops = scan(0)) return static_cast<size_t>(std::countr_zero(stops)) >> 3;
  // The last word overlaps the first one, whose bytes are known plain.
  const size_t last = size - sizeof(uint64_t);
  uint64_t stops = scan(last);
  return stops == 0 ? size : last + (static_cast<size_t>(std::countr_zero(stops)) >> 3);
}

// Inlined: it is the inner loop of every string read or written.
template <bool COPY>
[[gnu::always_inline]] inline size_t scan_plain_run(const char* begin, const char* end,
                                                    char* copy_to) {
  using byte_blocks::Block;
  using byte_blocks::BLOCK_SIZE;
  const size_t size = static_cast<size_t>(end - begin);
  if (size < BLOCK_SIZE) return scan_short_run<COPY>(begin, size, copy_to);
  auto load_block = [&](size_t at) {
    Block block = byte_blocks::load(begin + at);
    if constexpr (COPY) std::memcpy(copy_to + at, &block, sizeof block);
    return block;
  };
  auto scan_block = [&](size_t at) { return block_stops(load_block(at)); };
  // Four blocks need one test in all: a byte position holds a stop in one of them exactly when
  // the least of its four flipped bytes is at most the flipped space, or the least of its four
  // bytes XORed with '\\' is zero.
  auto four_blocks_plain = [&](size_t at) {
    const Block b0 = load_block(at);
    const Block b1 = load_block(at + BLOCK_SIZE);
    const Block b2 = load_block(at + 2 * BLOCK_SIZE);
    const Block b3 = load_block(at + 3 * BLOCK_SIZE);
    using byte_blocks::min;
    constexpr uint8_t FLIP = QUOTE_TO_SPACE;
    const Block flipped = min(min(b0 ^ FLIP, b1 ^ FLIP), min(b2 ^ FLIP, b3 ^ FLIP));
    const Block from_backslash = min(min(b0 ^ '\\', b1 ^ '\\'), min(b2 ^ '\\', b3 ^ '\\'));
    return !byte_blocks::any((flipped <= ' ') | (from_backslash == 0));
  };
  size_t at = 0;
  size_t offset;
  // Blocks one at a time up to `limit`: true once one holds a stop, with `at + offset` on it.
  auto blocks_to = [&](size_t limit) {
    for (; limit - at >= BLOCK_SIZE; at += BLOCK_SIZE) {
      if (byte_blocks::first_set(scan_block(at), offset)) return true;
    }
    return false;
  };
  // Most runs end within their first two blocks (names, option keys and values, ids); one
  // that does not is likely long, and goes four blocks at a time up to the four that hold its
  // end, which the block step then finds.
  if (blocks_to(std::min(size, 2 * BLOCK_SIZE))) return at + offset;
  while (size - at >= 4 * BLOCK_SIZE && four_blocks_plain(at)) at += 4 * BLOCK_SIZE;
  if (blocks_to(size)) return at + offset;
  if (at == size) return size;
  // The last block overlaps bytes already known plain: those are masked out.
  const size_t last = size - BLOCK_SIZE;
  const auto fresh = byte_blocks::INDICES >= static_cast<uint8_t>(at - last);
  return byte_blocks::first_set(scan_block(last) & fresh, offset) ? last + offset : size;
}

// The length of the run of bytes from `begin` that need no escape.
[[gnu::always_inline]] inline size_t plain_run(const char* begin, const char* end) {
  return scan_plain_run<false>(begin, end, nullptr);
}

// As `plain_run`, copying the bytes scanned to `copy_to`, which must have room for the bytes
// up to `end`: bytes past the run may be copied too.
[[gnu::always_inline]] inline size_t copy_plain_run(const char* begin, const char* end,
                                                    char* copy_to) {
  return scan_plain_run<true>(begin, end, copy_to);
}

}  // namespace qel_common::json::detail
