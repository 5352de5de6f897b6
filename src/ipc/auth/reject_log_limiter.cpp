/*
 * Decides under one lock whether a rejection is logged or counted, so two threads cannot both log
 * in the same interval.
 */
#include "src/ipc/auth/reject_log_limiter.h"

namespace libtessavar::ipc::ipc_auth {

std::optional<uint64_t> RejectLogLimiter::admit(Clock::time_point now) {
  std::lock_guard lock(mu_);
  if (last_logged_) {
    bool went_back = now < *last_logged_;
    auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *last_logged_);
    // The went_back test is needed: a negative count would turn into a huge unsigned one and be
    // logged.
    if (went_back || static_cast<uint64_t>(whole_seconds.count()) < AUTH_REJECT_LOG_INTERVAL_SECS) {
      ++suppressed_;
      return std::nullopt;
    }
  }
  last_logged_ = now;
  uint64_t suppressed = suppressed_;
  suppressed_ = 0;
  return suppressed;
}

}  // namespace libtessavar::ipc::ipc_auth
