// A sleeper that returns at once and remembers every pause it was asked for.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "libs/hostos/sleeper.h"

namespace hostos::testing {

class FakeSleeper : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override {
    std::lock_guard lock(mu_);
    pauses_.push_back(duration);
  }
  std::vector<std::chrono::milliseconds> pauses() const {
    std::lock_guard lock(mu_);
    return pauses_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::chrono::milliseconds> pauses_;  // guarded by mu_
};

}  // namespace hostos::testing
