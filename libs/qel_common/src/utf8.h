// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above U+10FFFF), for
// text that comes from outside the process: environment variables and files.
#pragma once

#include <string_view>

namespace qel_common {

bool is_valid_utf8(std::string_view text);

}  // namespace qel_common
