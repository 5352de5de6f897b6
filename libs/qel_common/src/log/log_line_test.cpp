/*
 * Checks the exact text of a log line by running local_time() and format_log_line() together on
 * one fixed instant. One table varies the offset and compares whole lines; the other varies the
 * level and source position and compares what follows the time.
 */
#include "libs/qel_common/src/log/log_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace qel_common::log {
namespace {

using std::chrono::system_clock;

// 2024-03-10 21:30:05.123456789 UTC.
const system_clock::time_point INSTANT =
    std::chrono::sys_days(std::chrono::year(2024) / 3 / 10) + std::chrono::hours(21) +
    std::chrono::minutes(30) + std::chrono::seconds(5) + std::chrono::nanoseconds(123456789);

TEST(LogLine, UtcOffsets_PrintLocalTimeAndOffset) {
  struct Case {
    long offset;
    std::string expected_prefix;
  };
  // The instant's 123456789 ns must print as .123456: cut off, not rounded up to .123457. At
  // +05:30, 21:30:05 passes midnight, so the date must move to 11 March as well.
  const Case cases[] = {
      {0, "[2024-03-10 21:30:05.123456 +00:00] "},
      {5 * 3600 + 1800, "[2024-03-11 03:00:05.123456 +05:30] "},  // past local midnight
      {-(3 * 3600 + 1800), "[2024-03-10 18:00:05.123456 -03:30] "},
      {-(9 * 3600 + 30 * 60), "[2024-03-10 12:00:05.123456 -09:30] "},
      {14 * 3600, "[2024-03-11 11:30:05.123456 +14:00] "},
  };
  Record record{"libtessavar::ipc", Level::Info, "src/ipc/server.cpp", 42, "hello"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(format_log_line(record, local_time(INSTANT, c.offset)),
              c.expected_prefix + "INFO [src/ipc/server.cpp:42] hello\n");
  }
}

TEST(LogLine, LevelsAndMissingSourcePosition) {
  struct Case {
    Level level;
    std::string file;
    uint32_t line;
    std::string expected_tail;
  };
  const Case cases[] = {
      {Level::Error, "a.cpp", 1, "ERROR [a.cpp:1] m\n"},
      {Level::Warn, "a.cpp", 2, "WARN [a.cpp:2] m\n"},
      {Level::Debug, "a.cpp", 3, "DEBUG [a.cpp:3] m\n"},
      {Level::Trace, "", 0, "TRACE [<unnamed>:0] m\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected_tail);
    // The record only views the strings of the case, which outlive it here.
    Record record{"t", c.level, c.file, c.line, "m"};
    std::string line = format_log_line(record, local_time(INSTANT, 0));
    // The first "] " ends the time stamp; searching from the end would cut away the level and
    // position too.
    EXPECT_EQ(line.substr(line.find("] ") + 2), c.expected_tail);
  }
}

}  // namespace
}  // namespace qel_common::log
