/*
 * Checks the conversion from seconds, the values that end the process, and that a sleeping
 * coroutine leaves the loop free for other tasks.
 */
#include "libs/qel_common/src/sleep.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "libs/qel_common/src/testing/run_coroutine.h"

namespace qel_common {
namespace {

using std::chrono::nanoseconds;

TEST(SleepTest, Duration_IsTheSecondsGiven) {
  EXPECT_EQ(sleep_duration(0.0f), nanoseconds(0));
  // 1.5 and 0.25 are exact in binary, so the results can be compared for equality.
  EXPECT_EQ(sleep_duration(1.5f), nanoseconds(1'500'000'000));
  EXPECT_EQ(sleep_duration(0.25f), nanoseconds(250'000'000));
}

TEST(SleepDeathTest, ValuesNoTimerCanWaitFor_EndTheProcess) {
  // The smallest negative float shows that the limit lies exactly at zero. The last case, 1e10
  // seconds, would be 1e19 nanoseconds, more than a signed 64-bit count can hold.
  const struct {
    std::string name;
    float seconds;
  } cases[] = {
      {"negative", -0.5f},
      {"the smallest negative", -std::numeric_limits<float>::denorm_min()},
      {"not a number", std::numeric_limits<float>::quiet_NaN()},
      {"infinite", std::numeric_limits<float>::infinity()},
      {"past the far deadline", 1e10f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(sleep_duration(c.seconds), "");
  }
}

TEST(SleepTest, OtherTasksOfTheLoopRunWhileItWaits) {
  boost::asio::io_context io(1);
  std::vector<std::string> order;
  testing::run_coroutine(io, [&]() -> boost::asio::awaitable<bool> {
    // Queued behind this task: it runs only if the sleep gives the loop back.
    boost::asio::co_spawn(
        io,
        [&]() -> boost::asio::awaitable<void> {
          order.push_back("other");
          co_return;
        },
        boost::asio::detached);
    co_await sleep(0.01f);
    order.push_back("slept");
    co_return true;
  }());
  // co_spawn only queues the other task, so a sleep that blocked the thread would put "slept"
  // first.
  EXPECT_EQ(order, (std::vector<std::string>{"other", "slept"}));
}

}  // namespace
}  // namespace qel_common
