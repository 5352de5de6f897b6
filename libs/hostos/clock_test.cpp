#include "libs/hostos/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string>

namespace hostos {
namespace {

using namespace std::chrono;

// Log lines print the offset of each record's own moment, so the offset must follow the
// zone's rules per instant (half-hour zones, daylight saving) rather than be read once.
// POSIX zone strings need no zone database on the machine.
TEST(LinuxClock, UtcOffset_IsTheOneInForceAtThatInstant) {
  struct Case {
    std::string zone;
    sys_days date;
    long expected;
  };
  const Case cases[] = {
      {"UTC0", year(2024) / 1 / 15, 0},
      {"IST-5:30", year(2024) / 1 / 15, 5 * 3600 + 1800},
      {"NST3:30", year(2024) / 1 / 15, -(3 * 3600 + 1800)},
      {"EST5EDT,M3.2.0,M11.1.0", year(2024) / 1 / 15, -5 * 3600},
      {"EST5EDT,M3.2.0,M11.1.0", year(2024) / 7 / 15, -4 * 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone + " " + std::to_string(c.date.time_since_epoch().count()));
    ::setenv("TZ", c.zone.c_str(), 1);
    ::tzset();
    EXPECT_EQ(clock().utc_offset_seconds(c.date + hours(12)), c.expected);
  }
}

}  // namespace
}  // namespace hostos
