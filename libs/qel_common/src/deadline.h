// Time limits: every waiting operation takes its limit in milliseconds and, when it runs out
// of time, fails with the same time-out error. This turns a limit into a point on the
// monotonic clock, the same way for the local channel and the network streams.
#pragma once

#include <chrono>
#include <cstdint>

#include "libs/qel_common/src/error.h"

namespace qel_common {

inline constexpr char DEADLINE_ELAPSED_TEXT[] = "deadline has elapsed";
// Stands in for a limit too large for the clock: 30 years of 365 days.
inline constexpr std::chrono::seconds FAR_DEADLINE{946'080'000};

// Now plus `ms`; when that sum does not fit the clock, now plus FAR_DEADLINE.
std::chrono::steady_clock::time_point deadline_after(uint64_t ms);

inline Error deadline_elapsed() { return Error(DEADLINE_ELAPSED_TEXT); }

}  // namespace qel_common
