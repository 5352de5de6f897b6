// Turns a deadlock in a test into a failure: a thread stuck on a lock can never report one
// itself, so a watchdog thread ends the test binary with a message when the scope it guards
// has not ended in time. For tests of hand-offs between the main thread and other threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace hostos::testing {

class DeadlockWatchdog {
 public:
  DeadlockWatchdog(std::string what, std::chrono::seconds limit)
      : what_(std::move(what)), thread_([this, limit] { watch(limit); }) {}
  ~DeadlockWatchdog() {
    {
      std::lock_guard lock(mu_);
      ended_ = true;
    }
    ended_cv_.notify_one();
    thread_.join();
  }
  DeadlockWatchdog(const DeadlockWatchdog&) = delete;
  DeadlockWatchdog& operator=(const DeadlockWatchdog&) = delete;

 private:
  void watch(std::chrono::seconds limit) {
    std::unique_lock lock(mu_);
    if (ended_cv_.wait_for(lock, limit, [this] { return ended_; })) return;
    std::fprintf(stderr, "DEADLOCK: %s did not end within %lld s\n", what_.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }

  const std::string what_;
  std::mutex mu_;
  std::condition_variable ended_cv_;
  bool ended_ = false;  // guarded by mu_
  std::thread thread_;  // last: starts once the fields it reads are made
};

}  // namespace hostos::testing
