// The in-memory main queue: work waits in memory until the main thread pumps it with
// `run_ready`. The service pumps only on its way out, so until then its queued work stays queued;
// tests pump (see testing/simulated_platform.h, which also moves virtual time). As on the real
// serial queue, work runs in the order it became runnable: queued work when it was queued, a
// timer at its due time. Thread: `run_ready` on the main thread only; everything else from any
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "libs/hostos/main_queue.h"
#include "libs/hostos/monotonic_clock.h"

namespace hostos::sim {

class SimMainQueue : public MainQueue {
 public:
  bool is_main_thread() override;
  void async(std::function<void()> work) override;
  void after(std::chrono::milliseconds delay, std::function<void()> work) override;
  void sync(std::function<void()> work) override;

  // Due means due by the monotonic clock.
  size_t run_ready() override;
  size_t queued() const;
  size_t timers() const;
  // The due time of the earliest timer, if any.
  std::optional<MonotonicClock::time_point> next_timer_due() const;

 private:
  // When a piece of work became runnable, then the order of the calls that asked for it, so
  // that work runnable at the same time keeps the order it was asked for in.
  using Runnable = std::pair<MonotonicClock::time_point, uint64_t>;

  std::optional<std::function<void()>> take_ready();

  mutable std::mutex mu_;
  // In the order queued, which is also the order of their times: both are taken under mu_.
  std::deque<std::pair<Runnable, std::function<void()>>> queue_;  // guarded by mu_
  std::map<Runnable, std::function<void()>> timers_;              // guarded by mu_
  uint64_t next_seq_ = 0;                                         // guarded by mu_
};

}  // namespace hostos::sim
