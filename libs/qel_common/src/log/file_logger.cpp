#include "libs/qel_common/src/log/file_logger.h"

#include <cstdio>
#include <string>
#include <utility>

#include "libs/hostos/clock.h"
#include "libs/qel_common/src/log/log_line.h"

namespace qel_common::log {

FileLogger::FileLogger(LevelFilter filter, RotatingFileSettings files)
    : filter_(std::move(filter)), files_(std::move(files)) {}

bool FileLogger::enabled(std::string_view target, Level level) const {
  return level != Level::Off && level <= filter_.threshold(target);
}

void FileLogger::log(const Record& record) {
  if (!filter_.message_passes(record.message)) return;
  std::lock_guard lock(mu_);
  // Read under the lock, so records reach the file in the order of their times.
  auto now = hostos::clock().now();
  LocalTime time = local_time(now, hostos::clock().utc_offset_seconds(now));
  std::string line = format_log_line(record, time);
  // A home folder that is full or read-only must not silence the service: the record goes to
  // standard error instead, and the next one tries the file again.
  if (!files_.write(line, time)) std::fwrite(line.data(), 1, line.size(), stderr);
}

Level FileLogger::max_level() const { return filter_.max_level(); }

}  // namespace qel_common::log
