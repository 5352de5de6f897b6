// UTF-8 reading for text that comes from outside the process (environment variables, files):
// strict validation.
#pragma once

#include <string_view>

namespace qel_common::utf8 {

// True when the whole text is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool is_valid(std::string_view bytes);

}  // namespace qel_common::utf8
