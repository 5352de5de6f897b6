// The pid file beside a channel's socket: written by the listener with this process's id, and
// read at the next start as a hint that a live copy of this program may still hold the socket
// (the probe then decides). Opened without following links, as the folder is shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "libs/qel_common/src/error.h"

namespace libtessavar::ipc::ipc_fs {

inline constexpr size_t PID_FILE_READ_LIMIT = 64;

// The process id the file at `path` holds: a regular file whose first PID_FILE_READ_LIMIT
// bytes are an unsigned decimal number (surrounding white space and one "+" allowed) other
// than 0. Nothing in every other case.
std::optional<uint64_t> read_pid_file(const std::string& path);

// True when the pid file names a running process with the same name as this process.
bool pid_file_names_running_copy(const std::string& path);

// Writes this process's id in decimal, without a line end, into a file of mode 0600 owned by
// the effective user.
[[nodiscard]] qel_common::Result<void> write_pid_file(const std::string& path);

}  // namespace libtessavar::ipc::ipc_fs
