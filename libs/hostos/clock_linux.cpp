/*
 * Reads the system's wall clock and lets the C library work out the zone offset for a given
 * moment.
 */
#include <ctime>

#include "libs/hostos/clock.h"

namespace hostos {
namespace {

class LinuxClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  long utc_offset_seconds(std::chrono::system_clock::time_point when) override {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // A moment that cannot be converted counts as UTC.
    if (localtime_r(&t, &local) == nullptr) return 0;
    return local.tm_gmtoff;
  }
};

}  // namespace

std::unique_ptr<Clock> Clock::create() { return std::make_unique<LinuxClock>(); }

}  // namespace hostos
