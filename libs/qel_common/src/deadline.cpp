/*
 * Turns a limit in milliseconds into a point on the steady clock without overflowing it.
 */
#include "libs/qel_common/src/deadline.h"

#include <limits>

namespace qel_common {

std::chrono::steady_clock::time_point deadline_after(uint64_t ms) {
  using Clock = std::chrono::steady_clock;
  const auto now = Clock::now();
  const auto room = Clock::time_point::max() - now;
  const auto room_ms = std::chrono::duration_cast<std::chrono::milliseconds>(room).count();
  // Checked before adding, because the sum itself would overflow; room_ms is rounded down, so a
  // limit equal to it still fits.
  if (ms > static_cast<uint64_t>(room_ms)) return now + FAR_DEADLINE;
  return now + std::chrono::milliseconds(ms);
}

}  // namespace qel_common
