// UTF-8 reading for text that comes from outside the process (environment variables, files,
// unsealed secrets): strict validation, the lossy reading that replaces each maximal invalid
// subpart with U+FFFD, and the count of characters (Unicode scalar values) that length limits
// are measured in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qel_common::utf8 {

// True when the whole text is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool is_valid(std::string_view bytes);

// The text with every maximal subpart of an ill-formed sequence replaced by U+FFFD.
std::string to_lossy(std::string_view bytes);

// The number of characters of the lossy reading: each well-formed sequence and each
// replaced subpart counts once.
size_t count_chars(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value (not a surrogate, at most U+10FFFF).
void append_char(std::string& out, char32_t scalar);

// The one character that the text holds, or nothing when it is empty, holds more than one
// character or is not well-formed UTF-8.
std::optional<char32_t> single_char(std::string_view bytes);

}  // namespace qel_common::utf8
