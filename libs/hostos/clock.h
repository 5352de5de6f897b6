// The wall clock and the local time zone's offset, replaceable so tests can move time
// (log rotation at midnight, trusted-device expiry).
#pragma once

#include <chrono>
#include <memory>

#include "libs/hostos/service_slot.h"

namespace hostos {

class Clock {
 public:
  virtual ~Clock() = default;
  static std::unique_ptr<Clock> create();

  virtual std::chrono::system_clock::time_point now() = 0;
  // The local time zone's offset from UTC at `when`, in seconds east of Greenwich.
  virtual long utc_offset_seconds(std::chrono::system_clock::time_point when) = 0;
};

inline Clock& clock() { return ServiceSlot<Clock>::get(); }

}  // namespace hostos
