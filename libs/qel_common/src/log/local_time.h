// Local calendar time of an instant, given the time zone's offset from UTC at that instant.
// The log line and the log file names both print local time; taking the offset as a value
// lets each record use the offset in force at its own moment and lets tests pick any zone.
#pragma once

#include <chrono>
#include <cstdint>

namespace qel_common::log {

struct LocalTime {
  std::chrono::sys_days date;  // the local calendar date (counted like a UTC date)
  int year;
  unsigned month;
  unsigned day;
  int hour;
  int minute;
  int second;
  int64_t microsecond;
  long utc_offset_seconds;
};

LocalTime local_time(std::chrono::system_clock::time_point when, long utc_offset_seconds);

}  // namespace qel_common::log
