// The scan that the JSON reader and writer share for string contents: how many bytes in a row
// need no escape (neither a quote, a backslash nor a control character). Assumes a
// little-endian machine, as every target of this system is.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qel_common::json::detail {

inline size_t plain_run(const char* begin, const char* end) {
  constexpr uint64_t ONES = 0x0101010101010101;
  constexpr uint64_t HIGH_BITS = 0x8080808080808080;
  auto has_zero_byte = [](uint64_t word) { return (word - ONES) & ~word & HIGH_BITS; };
  const char* p = begin;
  // Eight bytes at a time (little-endian). Each mask's lowest set bit marks exactly the first
  // byte that meets its condition (a borrow only sets bits above a true one).
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    uint64_t below_space = (word - ONES * 0x20) & ~word & HIGH_BITS;
    uint64_t stops =
        has_zero_byte(word ^ (ONES * '"')) | has_zero_byte(word ^ (ONES * '\\')) | below_space;
    if (stops != 0) return static_cast<size_t>(p - begin) + (std::countr_zero(stops) >> 3);
    p += 8;
  }
  while (p != end && *p != '"' && *p != '\\' && static_cast<uint8_t>(*p) >= 0x20) ++p;
  return static_cast<size_t>(p - begin);
}

}  // namespace qel_common::json::detail
