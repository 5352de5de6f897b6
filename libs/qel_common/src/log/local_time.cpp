/*
 * Adds the offset to the instant and splits the sum as if it were UTC, so no time zone data is
 * consulted.
 */
#include "libs/qel_common/src/log/local_time.h"

namespace qel_common::log {

LocalTime local_time(std::chrono::system_clock::time_point when, long utc_offset_seconds) {
  using namespace std::chrono;
  auto local = time_point_cast<microseconds>(when) + seconds(utc_offset_seconds);
  // Rounds down rather than towards zero, so the time of day is not negative even before 1970.
  // 21:30 UTC at +05:30 becomes 03:00 on the next date.
  auto date = floor<days>(local);
  year_month_day ymd(date);
  hh_mm_ss<microseconds> clock_time(local - date);
  return LocalTime{
      .date = sys_days(date),
      .year = static_cast<int>(ymd.year()),
      .month = static_cast<unsigned>(ymd.month()),
      .day = static_cast<unsigned>(ymd.day()),
      .hour = static_cast<int>(clock_time.hours().count()),
      .minute = static_cast<int>(clock_time.minutes().count()),
      .second = static_cast<int>(clock_time.seconds().count()),
      .microsecond = clock_time.subseconds().count(),
      .utc_offset_seconds = utc_offset_seconds,
  };
}

}  // namespace qel_common::log
