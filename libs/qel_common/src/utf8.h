// Strict UTF-8 validation, as a standard decoder does it: no overlong forms, no surrogates,
// nothing above U+10FFFF. Used wherever the system must tell text from bytes (configuration
// files, paths).
#pragma once

#include <string_view>

namespace qel_common {

bool is_valid_utf8(std::string_view bytes);

}  // namespace qel_common
