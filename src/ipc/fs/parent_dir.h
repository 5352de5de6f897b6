// The folder of an IPC channel's socket, made safe before anything is bound in it: opened
// without following a link, created with a restricted mode when missing, its owner and mode
// checked and fixed. Every later step works through a handle from open_dir_no_follow, so a
// link planted in /tmp never redirects it.
#pragma once

#include <boost/system/result.hpp>
#include <string>
#include <string_view>
#include <system_error>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/unique_fd.h"

namespace libtessavar::ipc::ipc_fs {

// Read-only, directory-only, close-on-exec; fails (ELOOP, ENOTDIR) when `path` is a link.
[[nodiscard]] boost::system::result<qel_common::UniqueFd, std::error_code> open_dir_no_follow(
    const std::string& path);

// Creates the folder `parent` of channel `postfix` when missing (0711 protected, 0700
// otherwise), gives it to root when the service runs as root on a protected channel, and
// fixes its mode. Gives whether the owner or the mode had to be changed.
[[nodiscard]] qel_common::Result<bool> secure_parent_dir(std::string_view postfix,
                                                         const std::string& parent);

}  // namespace libtessavar::ipc::ipc_fs
