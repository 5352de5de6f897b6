// The pretty form of JSON text, for files a person may read (the hardware-codec record's
// file): every member and array element on a line of its own, two spaces of indent per level,
// ": " between name and value, and "{}" and "[]" for empty containers. It lays out text that
// `Writer` wrote, so both forms come from the one writer and always hold the same values.
#pragma once

#include <string>
#include <string_view>

namespace qel_common::json {

// `compact` laid out in the pretty form. `compact` must be well-formed JSON without white
// space outside strings, as `Writer` gives it.
std::string pretty(std::string_view compact);

}  // namespace qel_common::json
