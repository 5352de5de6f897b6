/*
 * Works in up to two passes, each with its own handle on the folder. The first removes the socket
 * entry and logs a failure; the second runs for a fixed folder only, takes the pid entry too and
 * returns the first failure.
 */
#include "src/ipc/fs/stale_socket.h"

#include "libs/qel_common/src/log/log.h"
#include "src/ipc/fs/os_failure.h"
#include "src/ipc/fs/parent_dir.h"
#include "src/ipc/fs/remove_entry.h"

namespace libtessavar::ipc::ipc_fs {
namespace {

qel_common::Result<void> remove_socket_entry(std::string_view postfix, const std::string& parent,
                                             std::string_view socket_entry) {
  auto dir = open_dir_no_follow(parent);
  // Without the folder there is no stale socket either.
  if (!dir && dir.error() == std::errc::no_such_file_or_directory) return {};
  if (!dir) {
    return os_failure(dir.error(),
                      "failed to open ipc parent dir for stale socket cleanup (no-follow): "
                      "postfix={}, parent={}, err={}",
                      postfix, parent);
  }
  return remove_parent_entry_via_fd(dir->get(), parent, socket_entry);
}

}  // namespace

qel_common::Result<void> remove_stale_socket(std::string_view postfix, const std::string& parent,
                                             bool folder_fixed) {
  // The postfix "_service" gives "ipc_service" and "ipc_service.pid", an empty one "ipc" and
  // "ipc.pid".
  const std::string socket_entry = "ipc" + std::string(postfix);
  const std::string pid_entry = socket_entry + ".pid";

  auto removed = remove_socket_entry(postfix, parent, socket_entry);
  if (!removed) {
    QEL_DEBUG("libtessavar::ipc::ipc_fs",
              "Failed to remove stale ipc socket via secure parent fd: postfix={}, err={}", postfix,
              removed.error());
  }
  if (!folder_fixed) return {};

  auto dir = open_dir_no_follow(parent);
  if (!dir) {
    return os_failure(dir.error(),
                      "failed to open ipc parent dir for scrub (no-follow): postfix={}, "
                      "parent={}, err={}",
                      postfix, parent);
  }
  // The socket entry is tried again because a failure in the first pass was only logged. If it is
  // already gone, that counts as success; if it still cannot be removed, the pid entry is left
  // alone.
  for (const std::string& entry : {socket_entry, pid_entry}) {
    if (auto scrubbed = remove_parent_entry_via_fd(dir->get(), parent, entry); !scrubbed) {
      return scrubbed.error();
    }
  }
  return {};
}

}  // namespace libtessavar::ipc::ipc_fs
