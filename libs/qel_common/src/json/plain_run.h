// The scan that the JSON reader and writer share for string contents: how many bytes in a row
// need no escape (neither a quote, a backslash nor a control character), sixteen and then eight
// at a time. The writer's form copies the run as it scans. Assumes a little-endian machine, as
// every target of this system is.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qel_common::json::detail {

// The high bit of each byte of `word` that needs an escape. The lowest bit set marks exactly
// the first such byte: a borrow only sets bits above a byte that meets its condition.
inline uint64_t escape_stops(uint64_t word) {
  constexpr uint64_t ONES = 0x0101010101010101;
  constexpr uint64_t HIGH_BITS = 0x8080808080808080;
  // A byte below 0x20, equal to '"' or equal to '\\' leaves a borrow in its high bit. The three
  // tests share the `~word` mask: XOR with a character below 0x80 keeps every high bit.
  uint64_t below_space = word - ONES * 0x20;
  uint64_t quote = (word ^ (ONES * '"')) - ONES;
  uint64_t backslash = (word ^ (ONES * '\\')) - ONES;
  return (below_space | quote | backslash) & ~word & HIGH_BITS;
}

inline uint64_t load_word(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Sixteen bytes at once, in the vector registers every target has. The comparison leaves 0xFF
// in each byte that stops the run, so its two halves locate the first one as a word would.
using Block = uint8_t __attribute__((vector_size(16)));

// The index of the first byte of `block` that needs an escape, or 16 when none does.
inline size_t first_stop(Block block) {
  const auto stops = (block < 0x20) | (block == '"') | (block == '\\');
  uint64_t halves[2];
  std::memcpy(halves, &stops, sizeof halves);
  if (halves[0] != 0) return static_cast<size_t>(std::countr_zero(halves[0]) >> 3);
  if (halves[1] != 0) return 8 + static_cast<size_t>(std::countr_zero(halves[1]) >> 3);
  return 16;
}

inline bool is_plain(char c) { return c != '"' && c != '\\' && static_cast<uint8_t>(c) >= 0x20; }

// Inlined: it is the inner loop of every string read or written.
template <bool COPY>
[[gnu::always_inline]] inline size_t scan_plain_run(const char* begin, const char* end,
                                                    char* copy_to) {
  const size_t size = static_cast<size_t>(end - begin);
  auto scan = [&](const char* at) {
    uint64_t word = load_word(at);
    if constexpr (COPY) std::memcpy(copy_to + (at - begin), &word, sizeof word);
    return escape_stops(word);
  };
  if (size < 8) {
    size_t n = 0;
    while (n < size && is_plain(begin[n])) {
      if constexpr (COPY) copy_to[n] = begin[n];
      ++n;
    }
    return n;
  }
  const char* p = begin;
  while (end - p > 16) {
    Block block;
    std::memcpy(&block, p, sizeof block);
    if constexpr (COPY) std::memcpy(copy_to + (p - begin), &block, sizeof block);
    if (size_t stop = first_stop(block); stop < 16) return static_cast<size_t>(p - begin) + stop;
    p += 16;
  }
  while (end - p > 8) {
    if (uint64_t stops = scan(p)) {
      return static_cast<size_t>(p - begin) + (std::countr_zero(stops) >> 3);
    }
    p += 8;
  }
  // The last eight bytes, whose first ones may have been looked at already: those are masked.
  const char* last = end - 8;
  uint64_t stops = scan(last) & (~uint64_t{0} << (8 * (p - last)));
  if (stops == 0) return size;
  return static_cast<size_t>(last - begin) + (std::countr_zero(stops) >> 3);
}

// The length of the run of bytes from `begin` that need no escape.
[[gnu::always_inline]] inline size_t plain_run(const char* begin, const char* end) {
  return scan_plain_run<false>(begin, end, nullptr);
}

// As `plain_run`, copying the bytes scanned to `copy_to` in whole words: `copy_to` must have
// room for the bytes up to `end` and eight more.
[[gnu::always_inline]] inline size_t copy_plain_run(const char* begin, const char* end,
                                                    char* copy_to) {
  return scan_plain_run<true>(begin, end, copy_to);
}

}  // namespace qel_common::json::detail
