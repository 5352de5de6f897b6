/*
 * Checks the name, looks at the entry itself and then unlinks it. Both system calls work relative
 * to the open folder, so a change of the folder's path between them cannot redirect the removal.
 */
#include "src/ipc/fs/remove_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "libs/hostos/os_error.h"
#include "src/ipc/fs/os_failure.h"

namespace libtessavar::ipc::ipc_fs {

using qel_common::Error;

qel_common::Result<void> remove_parent_entry_via_fd(int dir_fd, std::string_view parent,
                                                    std::string_view entry) {
  const auto invalid_input = std::make_error_code(std::errc::invalid_argument);
  if (entry.find('/') != std::string_view::npos) {
    return Error(fmt::format("invalid ipc parent entry name (contains '/'): parent={}, entry={}",
                             parent, entry),
                 invalid_input);
  }
  // The system calls stop at the first nul, so "a\0b" would remove the entry "a".
  if (auto nul = nul_byte_problem(entry)) {
    return Error(fmt::format("invalid ipc parent entry name: parent={}, entry={}, err={}", parent,
                             entry, *nul),
                 invalid_input);
  }
  const std::string name(entry);

  struct stat info {};
  if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return os_failure(hostos::last_os_error(),
                      "failed to stat preexisting ipc parent dir entry by fd: parent={}, "
                      "entry={}, err={}",
                      parent, entry);
  }
  // `unlinkat` takes a folder with AT_REMOVEDIR only, and then just an empty one; a folder with
  // content is reported as an error.
  const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
  // ENOENT here means the entry went away after the look above, which is the wanted result.
  if (::unlinkat(dir_fd, name.c_str(), flags) != 0 && errno != ENOENT) {
    return os_failure(hostos::last_os_error(),
                      "failed to remove preexisting ipc parent dir entry by fd: parent={}, "
                      "entry={}, err={}",
                      parent, entry);
  }
  return {};
}

}  // namespace libtessavar::ipc::ipc_fs
