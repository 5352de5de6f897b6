// Keeps the log of refused peers readable under a flood of connection attempts: at most one
// user-id rejection line per AUTH_REJECT_LOG_INTERVAL_SECS across the process, the next one
// telling how many were left out meanwhile. Safe to use from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace libtessavar::ipc::ipc_auth {

inline constexpr uint64_t AUTH_REJECT_LOG_INTERVAL_SECS = 5;

class RejectLogLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  constexpr RejectLogLimiter() = default;

  // Counts one rejection seen at `now` (a monotonic time). Gives the number of rejections
  // suppressed since the last logged one when this one is to be logged, nothing when it is to
  // be suppressed. A clock that reads earlier than the last logged time suppresses.
  std::optional<uint64_t> admit(Clock::time_point now);

 private:
  std::mutex mu_;
  std::optional<Clock::time_point> last_logged_;  // guarded by mu_
  uint64_t suppressed_ = 0;                       // guarded by mu_
};

// Shared by every protected channel and every peer, for the life of the process.
inline constinit RejectLogLimiter AUTH_REJECT_LOG_LIMITER;

}  // namespace libtessavar::ipc::ipc_auth
