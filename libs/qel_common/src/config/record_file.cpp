#include "libs/qel_common/src/config/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <type_traits>

#include "libs/hostos/clock.h"
#include "libs/hostos/os_error.h"
#include "libs/hostos/process.h"
#include "libs/hostos/retry_on_eintr.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_file_error.h"
#include "libs/qel_common/src/config/local_config.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/config/record_fields.h"
#include "libs/qel_common/src/config/record_leftovers.h"
#include "libs/qel_common/src/config/toml_writer.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/process_wide.h"
#include "libs/qel_common/src/unique_fd.h"
#include "libs/qel_common/src/utf8.h"

namespace qel_common::config {
namespace {

constexpr std::string_view TARGET = "qel_common::config";
// Far above any real record (the largest field, the sealed trusted-device list, stays under
// 1.5 MiB), so only a file that is not a record can reach it.
constexpr size_t MAX_RECORD_FILE_BYTES = 64u << 20;
// Temporary and kept names carry the time in nanoseconds, so a taken name is a rare race; the
// bound only stops a clock that never moves from spinning forever.
constexpr int MAX_NAME_ATTEMPTS = 100;

using Kind = ConfigFileError::Kind;

// Record files whose last load failed for another reason than being missing; the first store
// keeps such a file under a side name before replacing it.
constinit ProcessWide<std::set<std::string>> UNLOADABLE_FILES;

void note_load_outcome(const std::string& path, bool failed) {
  UNLOADABLE_FILES.write([&](std::set<std::string>& paths) {
    if (failed) {
      paths.insert(path);
    } else {
      paths.erase(path);
    }
  });
}

// Sets `content` to the file's whole text, left empty when the file does not exist.
std::optional<ConfigFileError> read_record_text(const std::string& path,
                                                std::optional<std::string>& content) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::nullopt;
    return ConfigFileError(Kind::OpenForReading, hostos::last_os_error().message());
  }
  std::string& text = content.emplace();
  char buffer[64 * 1024];
  while (true) {
    ssize_t n = hostos::retry_on_eintr([&] { return ::read(fd.get(), buffer, sizeof(buffer)); });
    if (n < 0) return ConfigFileError(Kind::Read, hostos::last_os_error().message());
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > MAX_RECORD_FILE_BYTES) {
      return ConfigFileError(Kind::Read, "larger than any record");
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  // toml++ would call this a syntax error; it is a file that is not text.
  if (!utf8::is_valid(text)) return ConfigFileError(Kind::Read, "not valid UTF-8");
  return std::nullopt;
}

// A field's value in a trace line.
std::string description(const std::string& text) { return quoted_text(text); }
std::string description(bool flag) { return flag ? "true" : "false"; }
std::string description(const std::map<std::string, bool>& flags) {
  std::string out = "{";
  const char* separator = "";
  for (const auto& [key, value] : flags) {
    out += separator + quoted_text(key) + ": " + description(value);
    separator = ", ";
  }
  return out + "}";
}

// Every field in declared order. Secrets are given by name only, and so is a field of a type
// with no form above: a field added later stays out of the log until someone decides it may go.
template <typename Record>
std::string describe(std::string_view name, const Record& record) {
  std::string out = std::string(name) + " {";
  const char* separator = " ";
  for_each_field(record, [&](auto field) {
    out += separator;
    out += field.name;
    out += ": ";
    if constexpr (requires { description(*field.value); }) {
      out += field.flags & json::SECRET ? "<hidden>" : description(*field.value);
    } else {
      out += "<hidden>";
    }
    separator = ", ";
  });
  return out + " }";
}

uint64_t nanoseconds_since_epoch() {
  auto since = hostos::clock().now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return ns < 0 ? 0 : static_cast<uint64_t>(ns);
}

// The record file's path with its extension replaced by "<pid>_ThreadId(<n>)_<stamp>".
std::string temp_path(const std::string& path, uint64_t stamp) {
  return temp_path_prefix(path) + std::to_string(hostos::process().pid()) + "_ThreadId(" +
         std::to_string(hostos::process().thread_number()) + ")_" + std::to_string(stamp);
}

// Opens a new temporary file beside `path` into `fd`, named `temp`; a name that is taken is
// never opened, nor followed when it is a link.
std::optional<ConfigFileError> create_temp_file(const std::string& path, UniqueFd& fd,
                                                std::string& temp) {
  int err = EEXIST;
  for (int attempt = 1; attempt <= MAX_NAME_ATTEMPTS && err == EEXIST; ++attempt) {
    uint64_t ns = nanoseconds_since_epoch();
    temp = temp_path(path, ns == 0 ? static_cast<uint64_t>(attempt) : ns);
    fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.valid()) return std::nullopt;
    err = errno;
  }
  return ConfigFileError(Kind::OpenForWriting, hostos::os_error(err).message());
}

std::optional<ConfigFileError> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = hostos::retry_on_eintr([&] { return ::write(fd, text.data(), text.size()); });
    if (n < 0) return ConfigFileError(Kind::Write, hostos::last_os_error().message());
    text.remove_prefix(static_cast<size_t>(n));
  }
  return std::nullopt;
}

// Mode 0600, the whole text, on disk before anything can rename it.
std::optional<ConfigFileError> fill_temp_file(UniqueFd fd, std::string_view text) {
  if (hostos::retry_on_eintr([&] { return ::fchmod(fd.get(), 0600); }) != 0)
    return ConfigFileError(Kind::Permissions, hostos::last_os_error().message());
  if (auto failure = write_all(fd.get(), text)) return failure;
  if (::fsync(fd.get()) != 0)
    return ConfigFileError(Kind::Write, hostos::last_os_error().message());
  if (fd.close() != 0) return ConfigFileError(Kind::Write, hostos::last_os_error().message());
  return std::nullopt;
}

// Gives the file at `path` the second name `kept`, which leaves the record file in place until
// the rename; where links are refused, moves it there instead. Never replaces what is already
// at `kept`: that is an earlier kept copy (false, with errno EEXIST).
bool set_aside(const std::string& path, const std::string& kept) {
  if (::link(path.c_str(), kept.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  struct stat info {};
  if (::lstat(kept.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(path.c_str(), kept.c_str()) == 0;
}

// A kept copy may hold old sealed secrets, whatever mode the damaged file had. A link is left
// as it is: it holds nothing of its own, and changing the mode would reach its target.
void make_private(const std::string& kept) {
  UniqueFd fd(::open(kept.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.valid()) ::fchmod(fd.get(), 0600);
}

// Keeps a record file that failed to load under a side name, once, before it is replaced.
std::optional<ConfigFileError> keep_unloadable_file(const std::string& path) {
  bool marked = UNLOADABLE_FILES.read(
      [&](const std::set<std::string>& paths) { return paths.count(path) != 0; });
  if (!marked) return std::nullopt;
  struct stat info {};
  // Gone, or a folder the rename cannot replace anyway: nothing to lose.
  if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
    note_load_outcome(path, false);
    return std::nullopt;
  }
  // The time names the copy; a count follows when an earlier copy has that time already (the
  // clock may stand still, or read before the epoch).
  const std::string stamped = path + ".bad-" + std::to_string(nanoseconds_since_epoch());
  int err = EEXIST;
  for (int attempt = 1; attempt <= MAX_NAME_ATTEMPTS && err == EEXIST; ++attempt) {
    std::string kept = attempt == 1 ? stamped : stamped + "-" + std::to_string(attempt);
    if (set_aside(path, kept)) {
      note_load_outcome(path, false);
      QEL_WARN(TARGET, "Kept configuration file '{}' that failed to load as '{}'", path, kept);
      make_private(kept);
      remove_old_bad_copies(path);
      return std::nullopt;
    }
    err = errno;
  }
  return ConfigFileError(
      Kind::Write, "cannot keep the file that failed to load: " + hostos::os_error(err).message());
}

// The folder's entry for the renamed file reaches the disk too; a failure loses nothing
// already written, so it is only logged.
void sync_folder(const std::string& folder) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) {
    QEL_WARN(TARGET, "Failed to sync configuration folder '{}': {}", folder,
             hostos::last_os_error().message());
  }
}

std::optional<ConfigFileError> store_text(const std::string& path,
                                          const Result<std::string>& text) {
  auto folder = parent_folder(path);
  if (!folder) return ConfigFileError::bad_folder(path);
  if (!folder->empty()) {
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) return ConfigFileError(Kind::FolderCreation, error.message());
  }
  if (!text) return ConfigFileError(Kind::Serialization, text.error().message());
  remove_dead_temp_files(path);
  UniqueFd fd;
  std::string temp_name;
  if (auto failure = create_temp_file(path, fd, temp_name)) return failure;
  auto failure = fill_temp_file(std::move(fd), *text);
  if (!failure) failure = keep_unloadable_file(path);
  if (!failure && ::rename(temp_name.c_str(), path.c_str()) != 0) {
    failure = ConfigFileError(Kind::Write, hostos::last_os_error().message());
  }
  if (failure) {
    // A partial temporary file may hold sealed secrets; it never outlives a failed store.
    ::unlink(temp_name.c_str());
    return failure;
  }
  sync_folder(*folder);
  return std::nullopt;
}

}  // namespace

template <typename Record>
Record Config::load_(std::string_view suffix) {
  const std::string path = Config::file_(suffix).native();
  Record record;
  std::optional<std::string> text;
  std::optional<ConfigFileError> failure = read_record_text(path, text);
  if (!failure && text) {
    auto parsed = Record::from_toml(*text);
    if (parsed) {
      record = std::move(*parsed);
    } else {
      failure = ConfigFileError(Kind::BadToml, parsed.error().message());
    }
  }
  note_load_outcome(path, failure.has_value());
  if (failure) QEL_ERROR(TARGET, "Failed to load config '{}': {}", path, failure->text());
  if constexpr (std::is_same_v<Record, Config>) {
    if (suffix.empty() && log::enabled(TARGET, log::Level::Trace)) {
      QEL_TRACE(TARGET, "{}", describe("Config", record));
    }
  }
  return record;
}

bool write_record_toml(const Result<std::string>& toml, std::string_view suffix) {
  if (auto failure = store_text(Config::file_(suffix).native(), toml)) {
    QEL_ERROR(TARGET, "Failed to store {} config: {}", suffix, failure->text());
    return false;
  }
  return true;
}

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileStamp{
      static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
      static_cast<uint64_t>(status.st_size),
      static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
      static_cast<int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

template Config Config::load_<Config>(std::string_view);
template Config2 Config::load_<Config2>(std::string_view);
template LocalConfig Config::load_<LocalConfig>(std::string_view);

}  // namespace qel_common::config
