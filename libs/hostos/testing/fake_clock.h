// A wall clock that stands still until the test moves it, in a time zone of the test's
// choosing. Install it with
//   hostos::testing::FakeClock clock(start, 5 * 3600 + 1800);
// and it serves as hostos::clock() until it goes out of scope.
#pragma once

#include <chrono>
#include <memory>

#include "libs/hostos/clock.h"
#include "libs/hostos/testing/override.h"

namespace hostos::testing {

class FakeClock {
 public:
  FakeClock(std::chrono::system_clock::time_point now, long utc_offset_seconds)
      : override_(std::make_unique<Fixed>(now, utc_offset_seconds)) {}

  void set(std::chrono::system_clock::time_point now) { fixed().now_ = now; }
  void advance(std::chrono::system_clock::duration by) { fixed().now_ += by; }
  void set_utc_offset(long seconds) { fixed().offset_ = seconds; }

 private:
  class Fixed : public Clock {
   public:
    Fixed(std::chrono::system_clock::time_point now, long offset) : now_(now), offset_(offset) {}
    std::chrono::system_clock::time_point now() override { return now_; }
    long utc_offset_seconds(std::chrono::system_clock::time_point) override { return offset_; }

    std::chrono::system_clock::time_point now_;
    long offset_;
  };

  Fixed& fixed() { return static_cast<Fixed&>(override_.get()); }

  Override<Clock> override_;
};

}  // namespace hostos::testing
