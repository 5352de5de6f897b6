#include <chrono>

#include "libs/hostos/absolute_clock.h"
#include "libs/hostos/clock.h"

namespace hostos {
namespace {

// Like the platform's, it follows the wall clock.
class WallAbsoluteClock : public AbsoluteClock {
 public:
  double now() override {
    std::chrono::duration<double> since_unix_epoch = clock().now().time_since_epoch();
    return since_unix_epoch.count() - ABSOLUTE_TIME_EPOCH_OFFSET;
  }
};

}  // namespace

std::unique_ptr<AbsoluteClock> AbsoluteClock::create() {
  return std::make_unique<WallAbsoluteClock>();
}

}  // namespace hostos
