/*
 * Checks both outcomes of deadline_after: a limit that fits the clock and one that does not.
 */
#include "libs/qel_common/src/deadline.h"

#include <gtest/gtest.h>

#include <limits>

namespace qel_common {
namespace {

TEST(DeadlineAfter, LimitTooLargeForTheClock_IsThirtyYears) {
  // 2^63 is one above the int64 maximum and would turn negative if the limit were compared as a
  // signed number.
  for (uint64_t ms : {std::numeric_limits<uint64_t>::max(), uint64_t{1} << 63}) {
    SCOPED_TRACE(ms);
    // deadline_after reads the clock itself, so its result is held between readings taken before
    // and after the call.
    const auto before = std::chrono::steady_clock::now();
    const auto deadline = deadline_after(ms);
    const auto after = std::chrono::steady_clock::now();
    EXPECT_GE(deadline, before + FAR_DEADLINE);
    EXPECT_LE(deadline, after + FAR_DEADLINE);
  }
}

TEST(DeadlineAfter, OrdinaryLimit_IsAddedToNow) {
  const auto before = std::chrono::steady_clock::now();
  const auto deadline = deadline_after(1000);
  EXPECT_GE(deadline, before + std::chrono::seconds(1));
  EXPECT_LE(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(1));
}

}  // namespace
}  // namespace qel_common
