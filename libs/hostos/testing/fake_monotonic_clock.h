// A monotonic clock that stands still until the test moves it. Install it with
//   hostos::testing::FakeMonotonicClock clock;
// and it serves as hostos::monotonic_clock() until it goes out of scope. `set` may move it
// back, which the real clock never does, to test code that guards against that.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "libs/hostos/monotonic_clock.h"
#include "libs/hostos/testing/override.h"

namespace hostos::testing {

class FakeMonotonicClock {
 public:
  // Starts well away from the clock's epoch, so that subtracting a few hours stays valid.
  explicit FakeMonotonicClock(MonotonicClock::time_point start = MonotonicClock::time_point{} +
                                                                 std::chrono::hours(24 * 365))
      : override_(std::make_unique<Fixed>(start)) {}

  MonotonicClock::time_point now() { return fixed().now(); }
  void set(MonotonicClock::time_point now) { fixed().now_.store(now); }
  void advance(std::chrono::steady_clock::duration by) { fixed().now_.store(fixed().now() + by); }

 private:
  class Fixed : public MonotonicClock {
   public:
    explicit Fixed(time_point start) : now_(start) {}
    time_point now() override { return now_.load(); }

    std::atomic<time_point> now_;  // read from the code under test's threads
  };

  Fixed& fixed() { return static_cast<Fixed&>(override_.get()); }

  Override<MonotonicClock> override_;
};

}  // namespace hostos::testing
