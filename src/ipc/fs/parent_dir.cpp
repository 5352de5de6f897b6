/*
 * Prepares the folder that holds a channel's socket. It opens the folder without following a link,
 * creating it first if it is missing, and then does its checks and repairs on that one descriptor,
 * so they concern the same folder even if the path is swapped meanwhile. Ownership is settled
 * before the mode, and a folder that still has the wrong owner is refused rather than re-moded.
 */
#include "src/ipc/fs/parent_dir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "libs/hostos/os_error.h"
#include "libs/hostos/user.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/log/log.h"
#include "src/ipc/fs/os_failure.h"
#include "src/ipc/value_text.h"

namespace libtessavar::ipc::ipc_fs {

using qel_common::Error;

boost::system::result<qel_common::UniqueFd, std::error_code> open_dir_no_follow(
    const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return hostos::last_os_error();
  return qel_common::UniqueFd(fd);
}

qel_common::Result<bool> secure_parent_dir(std::string_view postfix, const std::string& parent) {
  const bool is_protected = qel_common::config::is_protected_postfix(postfix);
  // 0711 lets other users pass through to a socket whose name they know but not list the folder;
  // 0700 keeps them out.
  const mode_t wanted_mode = is_protected ? 0711 : 0700;

  auto dir = open_dir_no_follow(parent);
  if (!dir && dir.error() == std::errc::no_such_file_or_directory) {
    // EEXIST means something appeared at the path since the first open; the reopen below decides
    // whether it is a usable folder.
    if (::mkdir(parent.c_str(), wanted_mode) != 0 && errno != EEXIST) {
      return os_failure(hostos::last_os_error(),
                        "failed to mkdir ipc parent dir: postfix={}, parent={}, err={}", postfix,
                        parent);
    }
    dir = open_dir_no_follow(parent);
  }
  if (!dir) {
    return os_failure(dir.error(),
                      "failed to open ipc parent dir (no-follow): postfix={}, parent={}, err={}",
                      postfix, parent);
  }
  const int fd = dir->get();

  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return os_failure(hostos::last_os_error(),
                      "failed to stat ipc parent dir: postfix={}, parent={}, err={}", postfix,
                      parent);
  }
  if (!S_ISDIR(info.st_mode)) {
    return Error(fmt::format("ipc parent is not directory: postfix={}, parent={}", postfix, parent),
                 std::make_error_code(std::errc::permission_denied));
  }

  bool fixed = false;
  const uid_t expected_uid = hostos::user().effective_uid();
  // Only root on a protected channel takes a folder over. In other cases a foreign owner is left
  // alone and refused below.
  if (expected_uid == 0 && info.st_uid != 0 && is_protected) {
    // A group of -1 leaves the group unchanged.
    int rc = ::fchown(fd, 0, static_cast<gid_t>(-1));
    if (rc == 0) {
      struct stat after {};
      if (::fstat(fd, &after) == 0) {
        // The checks below must see the new owner and mode. If this second fstat fails, `info`
        // keeps the old owner and the folder is refused.
        info = after;
        fixed = true;
      }
    } else {
      QEL_WARN("libtessavar::ipc::ipc_fs",
               "Failed to chown ipc parent dir, parent={}, postfix={}, expected_uid={}, rc={}, "
               "err={}",
               parent, postfix, expected_uid, rc, os_error_debug(hostos::last_os_error()));
    }
  }
  if (info.st_uid != expected_uid) {
    return Error(fmt::format("unsafe ipc parent owner, postfix={}, expected uid {}, got {}: {}",
                             postfix, expected_uid, info.st_uid, parent),
                 std::make_error_code(std::errc::permission_denied));
  }

  // The mask includes the setuid, setgid and sticky bits, so 01711 is brought back to 0711. It
  // also undoes the umask: mkdir with 0711 under umask 077 gives 0700, which is corrected here and
  // reported as a fix.
  if ((info.st_mode & 07777) != wanted_mode) {
    if (::fchmod(fd, wanted_mode) != 0) {
      return os_failure(hostos::last_os_error(),
                        "failed to chmod ipc parent dir: postfix={}, parent={}, err={}", postfix,
                        parent);
    }
    fixed = true;
  }
  return fixed;
}

}  // namespace libtessavar::ipc::ipc_fs
