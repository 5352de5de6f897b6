// When a file was created, for naming a log file that an earlier run began. The birth time
// where the file system records one, else the time of its last change.
#pragma once

#include <chrono>
#include <optional>

namespace qel_common::log {

// `name` relative to the open folder `folder`; links are not followed. Absent when the
// entry cannot be examined (a missing file included).
std::optional<std::chrono::system_clock::time_point> creation_time(int folder, const char* name);

}  // namespace qel_common::log
