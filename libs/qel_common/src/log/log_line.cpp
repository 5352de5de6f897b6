/*
 * Builds a log line purely from its arguments, reading no clock, so equal inputs give equal text.
 */
#include "libs/qel_common/src/log/log_line.h"

#include <cstdlib>

namespace qel_common::log {

std::string format_log_line(const Record& record, const LocalTime& time) {
  // The sign is printed separately, so the parts must be positive: -12600 s becomes 210 minutes,
  // then "-03:30". Seconds beyond a whole minute are dropped.
  long offset_minutes = std::labs(time.utc_offset_seconds) / 60;
  char sign = time.utc_offset_seconds < 0 ? '-' : '+';
  std::string_view file = record.file.empty() ? std::string_view("<unnamed>") : record.file;
  return fmt::format("[{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06} {}{:02}:{:02}] {} [{}:{}] {}\n",
                     time.year, time.month, time.day, time.hour, time.minute, time.second,
                     time.microsecond, sign, offset_minutes / 60, offset_minutes % 60,
                     level_name(record.level), file, record.line, record.message);
}

}  // namespace qel_common::log
