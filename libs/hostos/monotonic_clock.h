// A clock that never goes back (unlike the wall clock in clock.h), for throttles, key-hold
// times and time limits. Replaceable so tests can move it, or set it earlier than a time
// point the code keeps, without waiting.
#pragma once

#include <chrono>
#include <memory>

#include "libs/hostos/service_slot.h"

namespace hostos {

class MonotonicClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~MonotonicClock() = default;
  static std::unique_ptr<MonotonicClock> create();

  virtual time_point now() = 0;
};

inline MonotonicClock& monotonic_clock() { return ServiceSlot<MonotonicClock>::get(); }

}  // namespace hostos
