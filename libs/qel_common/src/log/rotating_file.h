// The log files of one logger: records go to "<base>_rCURRENT.log" in the log folder; that
// file is moved to "<base>_r<begin time>[.restart-NNNN].log" when the local date changes or
// after more than LOG_ROTATION_BYTES, and only the LOG_FILES_KEPT newest moved files stay.
// The earlier run's current file is moved aside at the first record, never appended to.
// A current file deleted by someone else (or with its folder) is begun anew at the next record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "libs/qel_common/src/log/local_time.h"
#include "libs/qel_common/src/unique_fd.h"

namespace qel_common::log {

inline constexpr uint64_t LOG_ROTATION_BYTES = 16'777'216;
inline constexpr size_t LOG_FILES_KEPT = 31;

struct RotatingFileSettings {
  std::filesystem::path folder;
  std::string base_name;
  uint64_t rotation_bytes = LOG_ROTATION_BYTES;
  size_t files_kept = LOG_FILES_KEPT;
};

// Not thread-safe: the owning logger serialises calls.
class RotatingFile {
 public:
  explicit RotatingFile(RotatingFileSettings settings);

  // Writes one whole record logged at local time `now`, rotating first when it is due.
  // False when the record did not reach the file whole; the caller decides where it goes.
  bool write(std::string_view line, const LocalTime& now);

 private:
  // Whether the file behind current_ has lost its last name.
  bool current_is_unlinked() const;
  // The log folder, made again (with its parents) when it has gone.
  UniqueFd open_folder() const;
  // Moves the current file, begun at `begun`, to its rotated name.
  bool move_current_aside(int folder, const LocalTime& begun) const;
  std::string rotated_name(int folder, const LocalTime& begun) const;
  void begin_current(int folder, const LocalTime& now);
  void remove_oldest(int folder) const;

  RotatingFileSettings settings_;
  std::string current_name_;
  UniqueFd current_;
  LocalTime begun_{};  // when the file behind current_ was begun
  uint64_t written_ = 0;
};

}  // namespace qel_common::log
