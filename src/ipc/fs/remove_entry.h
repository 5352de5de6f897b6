// Removal of one entry of the socket folder through a handle on that folder, so the entry
// itself goes (a link is removed, never its target) and no link in the folder's path is
// followed. Used for a stale socket and pid file before the listener binds.
#pragma once

#include <string_view>

#include "libs/qel_common/src/error.h"

namespace libtessavar::ipc::ipc_fs {

// Removes the entry `entry` of the folder open as `dir_fd` (`parent` is its path, for the
// messages): a folder as a folder, anything else as a file. An entry that does not exist is
// no error. `entry` must be a plain name.
[[nodiscard]] qel_common::Result<void> remove_parent_entry_via_fd(int dir_fd,
                                                                  std::string_view parent,
                                                                  std::string_view entry);

}  // namespace libtessavar::ipc::ipc_fs
