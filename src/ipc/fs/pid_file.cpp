/*
 * Reads and writes the file that holds a service's process id, and tells whether that id belongs
 * to a running copy of this program. Reading is lenient: whatever is wrong with the file, the
 * answer is no pid. Writing is strict: it opens without truncating, checks type and owner, and
 * only then empties and fills the file.
 */
#include "src/ipc/fs/pid_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

#include "libs/hostos/os_error.h"
#include "libs/hostos/process.h"
#include "libs/hostos/process_table.h"
#include "libs/hostos/retry_on_eintr.h"
#include "libs/hostos/user.h"
#include "libs/qel_common/src/unique_fd.h"
#include "src/ipc/fs/os_failure.h"

namespace libtessavar::ipc::ipc_fs {
namespace {

using qel_common::Error;

std::string_view trim_white_space(std::string_view text) {
  constexpr std::string_view WHITE_SPACE = " \t\n\v\f\r";
  size_t begin = text.find_first_not_of(WHITE_SPACE);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(WHITE_SPACE) - begin + 1);
}

// Accepts one decimal number with an optional plus sign and surrounding white space: "+42\n" gives
// 42. "-5", "12 34", "0" and a number too big for 64 bits give nothing.
std::optional<uint64_t> parse_pid(std::string_view text) {
  text = trim_white_space(text);
  // std::from_chars does not take a leading plus itself.
  if (text.starts_with('+')) text.remove_prefix(1);
  uint64_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // `end` must reach the end of the text, or "12 34" would pass as 12.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || pid == 0) {
    return std::nullopt;
  }
  return pid;
}

}  // namespace

std::optional<uint64_t> read_pid_file(const std::string& path) {
  // Non-blocking, so a FIFO planted at the path cannot stall the start.
  qel_common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat info {};
  // Checked on the open descriptor, so the answer is about the file that is then read.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  char buffer[PID_FILE_READ_LIMIT];
  ssize_t n = ::read(fd.get(), buffer, sizeof(buffer));
  // Covers both a failed read (-1) and an empty file (0).
  if (n < 1) return std::nullopt;
  return parse_pid(std::string_view(buffer, static_cast<size_t>(n)));
}

bool pid_file_names_running_copy(const std::string& path) {
  auto pid = read_pid_file(path);
  // The process table is keyed by 32-bit ids; without this check the cast would turn 4294967297
  // into 1 and look up the wrong process.
  if (!pid || *pid > UINT32_MAX) return false;
  auto names = hostos::process_table().names();
  auto other = names.find(static_cast<uint32_t>(*pid));
  auto self = names.find(static_cast<uint32_t>(hostos::process().pid()));
  // A stale pid may since have gone to another program, so being in the table is not enough: its
  // name must equal this process's own. If either is absent, the answer is false.
  return other != names.end() && self != names.end() && other->second == self->second;
}

qel_common::Result<void> write_pid_file(const std::string& path) {
  // c_str() ends at the first NUL, so a path with one inside would open a different, shorter path.
  if (auto nul = nul_byte_problem(path)) {
    return Error(fmt::format("invalid pid file path '{}': {}", path, *nul),
                 std::make_error_code(std::errc::invalid_argument));
  }
  // There is no O_TRUNC, so a file that fails the checks below keeps its content. O_NONBLOCK makes
  // opening a FIFO without a reader fail instead of hang.
  qel_common::UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    return os_failure(hostos::last_os_error(), "failed to open pid file with no-follow '{}': {}",
                      path);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return os_failure(hostos::last_os_error(), "failed to stat pid file '{}': {}", path);
  }
  const auto permission_denied = std::make_error_code(std::errc::permission_denied);
  if (!S_ISREG(info.st_mode)) {
    return Error(fmt::format("pid file path is not a regular file: '{}'", path), permission_denied);
  }
  const uid_t euid = hostos::user().effective_uid();
  if (info.st_uid != euid) {
    return Error(fmt::format("pid file owner mismatch: expected uid {}, got {} for '{}'", euid,
                             info.st_uid, path),
                 permission_denied);
  }
  // The mode given to open counts only when the file is created; this sets it on one that already
  // existed.
  if (::fchmod(fd.get(), 0600) != 0) {
    return os_failure(hostos::last_os_error(), "failed to chmod pid file '{}': {}", path);
  }
  // Without this, writing "42" over "12345" would leave "42345".
  if (::ftruncate(fd.get(), 0) != 0) {
    return os_failure(hostos::last_os_error(), "failed to truncate pid file '{}': {}", path);
  }
  const std::string text = std::to_string(hostos::process().pid());
  std::string_view rest(text);
  while (!rest.empty()) {
    // A write may take only part of the text: if 2 bytes of "4321" go out, "21" is left for the
    // next round.
    ssize_t n = hostos::retry_on_eintr([&] { return ::write(fd.get(), rest.data(), rest.size()); });
    if (n < 0)
      return os_failure(hostos::last_os_error(), "failed to write pid file '{}': {}", path);
    // With nothing written `rest` would not shrink, and the loop might never end.
    if (n == 0) {
      return Error(fmt::format("failed to write pid file '{}': write returned 0 bytes", path));
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace libtessavar::ipc::ipc_fs
