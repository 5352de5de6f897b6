// Pauses the calling thread, replaceable so tests of retry loops neither wait nor lose track
// of how long the code would have slept.
#pragma once

#include <chrono>
#include <memory>

#include "libs/hostos/service_slot.h"

namespace hostos {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  static std::unique_ptr<Sleeper> create();

  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

inline Sleeper& sleeper() { return ServiceSlot<Sleeper>::get(); }

}  // namespace hostos
