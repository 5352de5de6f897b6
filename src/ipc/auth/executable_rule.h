// The executable rule of the IPC server's protected channels: a peer may connect only when
// it runs the service's own executable file or, on the service's channel "_service", a
// sibling in the same folder where both file names are the application's name or "service".
// The peer's process is named by the kernel (its pid from the socket), never by the peer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "libs/qel_common/src/error.h"

namespace libtessavar::ipc::ipc_auth {

// The canonical path (absolute, links resolved) of the executable process `pid` runs.
[[nodiscard]] qel_common::Result<std::filesystem::path> peer_exe_canonical_path_by_pid(
    uint32_t pid);
// The canonical path of this process's own executable: the one kept at start-up, else read
// now.
[[nodiscard]] qel_common::Result<std::filesystem::path> current_exe_canonical_path();
// Reads the path once and keeps it for the life of the process (a failed read keeps nothing):
// once a package upgrade replaces the file on disk, the kernel's link names a deleted file, and
// no peer, the upgraded ones included, would match it. Called before the server's first peer.
void keep_current_exe_canonical_path();

// Succeeds when the peer `peer_pid` on channel `postfix` passes the rule; otherwise the error
// says why (no pid, an unreadable path, or no match).
[[nodiscard]] qel_common::Result<void> ensure_peer_executable_matches_current_by_pid_opt(
    std::string_view postfix, std::optional<uint32_t> peer_pid);

namespace testing {
// Drops the kept path, so that later calls read the host-OS process again.
void forget_current_exe_canonical_path();
}  // namespace testing

}  // namespace libtessavar::ipc::ipc_auth
