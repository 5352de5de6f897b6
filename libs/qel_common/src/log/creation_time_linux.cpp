/*
 * Gets both candidate times of a file from one statx call and converts the chosen one.
 */
#include "libs/qel_common/src/log/creation_time.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace qel_common::log {

std::optional<std::chrono::system_clock::time_point> creation_time(int folder, const char* name) {
  struct statx info {};
  if (::statx(folder, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0) {
    return std::nullopt;
  }
  // The call can succeed without a birth time; stx_mask tells which fields were filled, so its bit
  // decides.
  const statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
  auto since_epoch = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

}  // namespace qel_common::log
