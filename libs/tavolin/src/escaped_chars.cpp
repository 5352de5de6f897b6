/*
 * Finds a character in the sorted range table by binary search: the last range starting at or
 * before it decides.
 */
#include "libs/tavolin/src/escaped_chars.h"

#include <algorithm>

namespace tavolin {

bool is_escaped_in_char_literal(char32_t c) {
  const auto after = std::upper_bound(
      ESCAPED_CHAR_RANGES.begin(), ESCAPED_CHAR_RANGES.end(), c,
      [](char32_t value, const CodePointRange& range) { return value < range.first; });
  // With no range starting at or before c there is no previous element to look at, so that test
  // comes first.
  return after != ESCAPED_CHAR_RANGES.begin() && c <= std::prev(after)->last;
}

}  // namespace tavolin
