#include "libs/hostos/sim/main_queue_sim.h"

#include <cstdlib>
#include <future>

namespace hostos {

std::unique_ptr<MainQueue> MainQueue::create() { return std::make_unique<sim::SimMainQueue>(); }

namespace sim {

void SimMainQueue::async(std::function<void()> work) {
  std::lock_guard lock(mu_);
  queue_.emplace_back(Runnable(monotonic_clock().now(), next_seq_++), std::move(work));
}

void SimMainQueue::after(std::chrono::milliseconds delay, std::function<void()> work) {
  std::lock_guard lock(mu_);
  timers_.emplace(Runnable(monotonic_clock().now() + delay, next_seq_++), std::move(work));
}

void SimMainQueue::sync(std::function<void()> work) {
  if (is_main_thread()) {
    // Queueing here would deadlock, since the waiting main thread is the only one that may pump.
    work();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  // The captures refer to this stack frame, which the wait below keeps in place until work has
  // run.
  async([&work, &done] {
    work();
    done.set_value();
  });
  finished.wait();
}

// A timer that fell due before work was queued runs before that work, not after everything
// queued: the real queue interleaves them by when each became runnable.
std::optional<std::function<void()>> SimMainQueue::take_ready() {
  std::lock_guard lock(mu_);
  const bool timer_due =
      !timers_.empty() && timers_.begin()->first.first <= monotonic_clock().now();
  if (timer_due && (queue_.empty() || timers_.begin()->first < queue_.front().first)) {
    auto work = std::move(timers_.begin()->second);
    timers_.erase(timers_.begin());
    return work;
  }
  if (!queue_.empty()) {
    auto work = std::move(queue_.front().second);
    queue_.pop_front();
    return work;
  }
  return std::nullopt;
}

size_t SimMainQueue::run_ready() {
  if (!is_main_thread()) std::abort();  // the queue belongs to the main thread
  size_t ran = 0;
  // take_ready drops mu_ before the work runs, so work can queue more, which this same loop picks
  // up.
  while (auto work = take_ready()) {
    (*work)();
    ++ran;
  }
  return ran;
}

size_t SimMainQueue::queued() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

size_t SimMainQueue::timers() const {
  std::lock_guard lock(mu_);
  return timers_.size();
}

std::optional<MonotonicClock::time_point> SimMainQueue::next_timer_due() const {
  std::lock_guard lock(mu_);
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

}  // namespace sim
}  // namespace hostos
