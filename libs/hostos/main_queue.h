// The process's main run loop and main dispatch queue: the platform delivers display and
// event-tap callbacks through them, and platform code hands main-thread work to them. On Linux
// they are simulated (sim/main_queue_sim.h): queued work runs only when the main thread pumps the
// queue, which the service does only on its way out and tests do.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "libs/hostos/service_slot.h"

namespace hostos {

class MainQueue {
 public:
  virtual ~MainQueue() = default;
  static std::unique_ptr<MainQueue> create();

  // True on the process's main thread, the one that owns the run loop and the queue.
  virtual bool is_main_thread() = 0;
  // May be called from any thread; `work` runs later on the main thread, in queue order.
  virtual void async(std::function<void()> work) = 0;
  // Like `async`, once `delay` has passed on the monotonic clock.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
  // On the main thread runs `work` at once (waiting for itself would never end); elsewhere
  // queues it and returns when the main thread has run it.
  virtual void sync(std::function<void()> work) = 0;
  // One turn of the run loop: runs the queued work and timers that are due, including work they
  // queue, until nothing is ready; gives how many items ran. Main thread only. For a process
  // about to end that must not leave queued work (key releases) undone.
  virtual size_t run_ready() = 0;
};

inline MainQueue& main_queue() { return ServiceSlot<MainQueue>::get(); }

}  // namespace hostos
