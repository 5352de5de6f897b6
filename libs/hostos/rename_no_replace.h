// Renaming a folder entry without ever replacing another: for files that processes sharing a
// folder name on their own (rotated logs), where a plain rename could drop someone's file.
#pragma once

#include <system_error>

namespace hostos {

// Renames `from` to `to`, both relative to the open folder `folder`. Fails with
// `std::errc::file_exists` when `to` exists, and with `std::errc::invalid_argument` on a file
// system that cannot make the promise (the caller decides whether a plain rename will do).
[[nodiscard]] std::error_code rename_no_replace(int folder, const char* from, const char* to);

}  // namespace hostos
