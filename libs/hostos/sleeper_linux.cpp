/*
 * Blocks the calling thread for real through std::this_thread::sleep_for, which may take longer
 * than the duration asked for.
 */
#include <thread>

#include "libs/hostos/sleeper.h"

namespace hostos {
namespace {

class ThreadSleeper : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

}  // namespace

std::unique_ptr<Sleeper> Sleeper::create() { return std::make_unique<ThreadSleeper>(); }

}  // namespace hostos
