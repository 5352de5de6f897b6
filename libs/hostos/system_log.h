// The platform's system log, where native platform code writes its diagnostics as plain lines
// (it has no levels or targets, unlike the product's own log). On Linux the lines go to
// standard error; tests capture them with testing/captured_system_log.h.
#pragma once

#include <memory>
#include <string_view>

#include "libs/hostos/service_slot.h"

namespace hostos {

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  static std::unique_ptr<SystemLog> create();

  // May be called from any thread.
  virtual void write(std::string_view line) = 0;
};

inline SystemLog& system_log() { return ServiceSlot<SystemLog>::get(); }

}  // namespace hostos
