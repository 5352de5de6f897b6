// Which characters a key's debug text writes as a \u{...} escape: those that do not print and
// the combining marks, which would otherwise vanish or merge with the quote before them. The
// table is generated from the Unicode database by scripts/gen-escaped-chars.
#pragma once

#include <span>

namespace tavolin {

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
};

// Sorted, disjoint and not adjacent.
extern const std::span<const CodePointRange> ESCAPED_CHAR_RANGES;

// True for a character of the general categories Cc, Cf, Cs, Co, Cn, Zl, Zp, Mn, Mc or Me, or
// Zs other than the space.
bool is_escaped_in_char_literal(char32_t c);

}  // namespace tavolin
