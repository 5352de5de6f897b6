#include "libs/qel_common/src/log/rotating_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "libs/hostos/clock.h"
#include "libs/hostos/rename_no_replace.h"
#include "libs/hostos/retry_on_eintr.h"
#include "libs/qel_common/src/log/creation_time.h"

namespace qel_common::log {
namespace {

constexpr std::string_view STAMP_SHAPE = "0000-00-00_00-00-00";
constexpr std::string_view RESTART = ".restart-";

// The parts of "<base>_r<stamp>[.restart-N].log[.gz]".
struct RotatedName {
  std::string_view stamp;
  int64_t restart;  // -1 without a restart number
  bool compressed;
};

std::optional<RotatedName> parse_rotated_name(std::string_view name, std::string_view base) {
  if (!name.starts_with(base) || !name.substr(base.size()).starts_with("_r")) return std::nullopt;
  name.remove_prefix(base.size() + 2);
  if (name.size() < STAMP_SHAPE.size()) return std::nullopt;
  for (size_t i = 0; i < STAMP_SHAPE.size(); ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
    if (STAMP_SHAPE[i] == '0' ? !digit : name[i] != STAMP_SHAPE[i]) return std::nullopt;
  }
  RotatedName parsed{name.substr(0, STAMP_SHAPE.size()), -1, false};
  name.remove_prefix(STAMP_SHAPE.size());
  if (name.ends_with(".gz")) {
    parsed.compressed = true;
    name.remove_suffix(3);
  }
  if (!name.ends_with(".log")) return std::nullopt;
  name.remove_suffix(4);
  if (name.empty()) return parsed;
  if (!name.starts_with(RESTART)) return std::nullopt;
  name.remove_prefix(RESTART.size());
  uint32_t number = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (name.empty() || error != std::errc() || end != name.data() + name.size()) {
    return std::nullopt;
  }
  parsed.restart = number;
  return parsed;
}

std::string stamp_of(const LocalTime& time) {
  return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", time.year, time.month, time.day,
                     time.hour, time.minute, time.second);
}

// Calls `visit` with the name of every entry of the open folder.
template <typename Visit>
void for_each_entry(int folder, Visit visit) {
  int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return;
  }
  // The copy shares its read position with `folder`, which an earlier scan moved.
  ::rewinddir(dir);
  while (dirent* entry = ::readdir(dir)) visit(std::string_view(entry->d_name));
  ::closedir(dir);
}

}  // namespace

RotatingFile::RotatingFile(RotatingFileSettings settings)
    : settings_(std::move(settings)), current_name_(settings_.base_name + "_rCURRENT.log") {}

bool RotatingFile::write(std::string_view line, const LocalTime& now) {
  // Records written to a file nobody can reach any more would be lost for good.
  if (current_.valid() && current_is_unlinked()) current_.reset();
  if (!current_.valid()) {
    UniqueFd folder = open_folder();
    if (!folder.valid()) return false;
    if (auto earlier = creation_time(folder.get(), current_name_.c_str())) {
      LocalTime begun = local_time(*earlier, hostos::clock().utc_offset_seconds(*earlier));
      if (!move_current_aside(folder.get(), begun)) return false;
    }
    begin_current(folder.get(), now);
  } else if (now.date != begun_.date || written_ > settings_.rotation_bytes) {
    // When the file cannot be moved, records keep going to it and the next one retries; one
    // that someone else moved away already is left where it went.
    UniqueFd folder = open_folder();
    if (folder.valid() && (move_current_aside(folder.get(), begun_) || errno == ENOENT)) {
      begin_current(folder.get(), now);
    }
  }
  if (!current_.valid()) return false;
  while (!line.empty()) {
    ssize_t n =
        hostos::retry_on_eintr([&] { return ::write(current_.get(), line.data(), line.size()); });
    if (n <= 0) return false;
    written_ += static_cast<uint64_t>(n);
    line.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool RotatingFile::current_is_unlinked() const {
  struct stat info {};
  return ::fstat(current_.get(), &info) == 0 && info.st_nlink == 0;
}

UniqueFd RotatingFile::open_folder() const {
  UniqueFd folder(::open(settings_.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid() || errno != ENOENT) return folder;
  std::error_code error;
  std::filesystem::create_directories(settings_.folder, error);  // mode 0777 less the umask
  return UniqueFd(::open(settings_.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool RotatingFile::move_current_aside(int folder, const LocalTime& begun) const {
  // Another process logging into the same folder may take the chosen name before the rename:
  // never replace a file, choose again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string target = rotated_name(folder, begun);
    const auto failed = hostos::rename_no_replace(folder, current_name_.c_str(), target.c_str());
    if (!failed) return true;
    if (failed == std::errc::invalid_argument) {  // a file system that cannot refuse to replace
      return ::renameat(folder, current_name_.c_str(), folder, target.c_str()) == 0;
    }
    if (failed != std::errc::file_exists) return false;
  }
  return false;
}

std::string RotatingFile::rotated_name(int folder, const LocalTime& begun) const {
  std::string stamp = stamp_of(begun);
  bool taken = false;
  int64_t highest_restart = -1;
  for_each_entry(folder, [&](std::string_view name) {
    auto parsed = parse_rotated_name(name, settings_.base_name);
    if (!parsed || parsed->stamp != stamp) return;
    taken = true;
    highest_restart = std::max(highest_restart, parsed->restart);
  });
  std::string name = settings_.base_name + "_r" + stamp;
  if (taken) name += fmt::format("{}{:04}", RESTART, highest_restart + 1);
  return name + ".log";
}

void RotatingFile::begin_current(int folder, const LocalTime& now) {
  // Exclusive creation: a file or link planted under the name is never written through.
  current_.reset(::openat(folder, current_name_.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  begun_ = now;
  written_ = 0;
  if (current_.valid()) remove_oldest(folder);
}

void RotatingFile::remove_oldest(int folder) const {
  std::vector<std::tuple<std::string, int64_t, std::string>> rotated;  // stamp, restart, name
  for_each_entry(folder, [&](std::string_view name) {
    auto parsed = parse_rotated_name(name, settings_.base_name);
    if (parsed && !parsed->compressed) {
      rotated.emplace_back(std::string(parsed->stamp), parsed->restart, std::string(name));
    }
  });
  if (rotated.size() <= settings_.files_kept) return;
  std::sort(rotated.begin(), rotated.end());
  for (size_t i = 0; i + settings_.files_kept < rotated.size(); ++i) {
    ::unlinkat(folder, std::get<2>(rotated[i]).c_str(), 0);
  }
}

}  // namespace qel_common::log
