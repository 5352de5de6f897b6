/*
 * Backs the monotonic clock service with the standard library's steady clock; the service slot
 * creates one on first use.
 */
#include "libs/hostos/monotonic_clock.h"

namespace hostos {
namespace {

class SteadyClock : public MonotonicClock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::unique_ptr<MonotonicClock> MonotonicClock::create() { return std::make_unique<SteadyClock>(); }

}  // namespace hostos
