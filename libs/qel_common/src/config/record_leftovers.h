// What interrupted or failed stores leave beside a record file: the temporary files of a
// process killed during a store, and the kept copies of files that failed to load. Both may
// hold sealed secrets, so a store clears them before it writes (record_file.cpp).
#pragma once

#include <cstddef>
#include <string>

namespace qel_common::config {

// How many kept copies of unreadable files a record keeps; older ones are removed.
inline constexpr size_t BAD_COPIES_KEPT = 3;

// The start of every temporary file name of the record file `path`: the path up to and with
// the dot before its extension, or the path and a dot when its name has no extension.
std::string temp_path_prefix(const std::string& path);

// Removes the temporary files of `path` (its prefix, then "<pid>_ThreadId(<n>)_<number>")
// whose process no longer runs. Files of this process and of running ones stay.
void remove_dead_temp_files(const std::string& path);

// Removes all but the BAD_COPIES_KEPT newest kept copies of `path` ("<path>.bad-<time>" and
// "<path>.bad-<time>-<count>").
void remove_old_bad_copies(const std::string& path);

}  // namespace qel_common::config
