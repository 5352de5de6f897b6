// Clearing the way for a new listener when no server answered on the socket: the stale socket
// entry is removed through a handle on its folder, and, when the folder's owner or mode had
// to be fixed, the socket and pid entries that someone else may have planted are scrubbed.
#pragma once

#include <string>
#include <string_view>

#include "libs/qel_common/src/error.h"

namespace libtessavar::ipc::ipc_fs {

// A failed removal of the stale socket is only logged (the bind then tells whether it
// mattered); a failed scrub is an error.
[[nodiscard]] qel_common::Result<void> remove_stale_socket(std::string_view postfix,
                                                           const std::string& parent,
                                                           bool folder_fixed);

}  // namespace libtessavar::ipc::ipc_fs
