// The platform's absolute time: seconds since 1 January 2001, 00:00 UTC, as a double. Timing
// code (the privacy-mode blackout monitor) measures windows with it. Replaceable so tests run it
// on virtual time (testing/simulated_platform.h ties it to the fake monotonic clock).
#pragma once

#include <memory>

#include "libs/hostos/service_slot.h"

namespace hostos {

// Seconds between the Unix epoch and 1 January 2001, 00:00 UTC.
inline constexpr double ABSOLUTE_TIME_EPOCH_OFFSET = 978307200.0;

class AbsoluteClock {
 public:
  virtual ~AbsoluteClock() = default;
  static std::unique_ptr<AbsoluteClock> create();

  virtual double now() = 0;
};

inline AbsoluteClock& absolute_clock() { return ServiceSlot<AbsoluteClock>::get(); }

}  // namespace hostos
