/*
 * Exercises the process-wide logger state with no logger, with a capturing one and with racing
 * installs. That state outlasts a single test, so the tests that set it directly must clear it
 * again.
 */
#include "libs/qel_common/src/log/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "libs/qel_common/src/log/testing/capture.h"

namespace qel_common::log {
namespace {

TEST(Log, NoLoggerInstalled_RecordsGoNowhere) {
  EXPECT_FALSE(enabled("qel_common::config", Level::Error));
  QEL_ERROR("qel_common::config", "dropped {}", 1);  // must not crash
}

TEST(Log, CapturedRecord_KeepsTargetLevelPositionAndMessage) {
  testing::CaptureLog capture(Level::Info);
  QEL_INFO("qel_common::config", "value {} of {}", 1, "two");
  QEL_DEBUG("qel_common::config", "above the threshold");
  auto records = capture.records();
  // Info (3) passes the capture's threshold, while Debug (4) exceeds it.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "qel_common::config");
  EXPECT_EQ(records[0].level, Level::Info);
  EXPECT_EQ(records[0].file, "libs/qel_common/src/log/log_test.cpp");
  EXPECT_GT(records[0].line, 0u);
  EXPECT_EQ(records[0].message, "value 1 of two");
}

// Stands in where only the act of installing matters; it turns every record away.
class SilentLogger : public Logger {
 public:
  bool enabled(std::string_view, Level) const override { return false; }
  void log(const Record&) override {}
  Level max_level() const override { return Level::Off; }
};

// Set-up paths that race (the service's own and a library's) must not both believe they
// installed the process's logger.
TEST(Log, ConcurrentInstalls_ExactlyOneSucceeds) {
  constexpr int THREADS = 8;
  // A race shows up only under some timings, hence the many rounds.
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // install() refuses while a logger is present, so without this every round after the first
    // would count no success.
    testing::replace_logger(nullptr);
    std::atomic<int> installed{0};
    // Holds each thread until all eight have started, so that their install() calls overlap.
    std::latch start(THREADS);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        if (install(std::make_shared<SilentLogger>())) ++installed;
      });
    }
    // The threads use this round's locals by reference, so they must finish before the count is
    // read and the locals go.
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(installed.load(), 1);
  }
  testing::replace_logger(nullptr);
}

}  // namespace
}  // namespace qel_common::log
