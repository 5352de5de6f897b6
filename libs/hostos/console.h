// The user who owns the machine's console, the one local user besides root whom the IPC
// server's protected channels serve. Tests replace it through hostos::testing::Override.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "libs/hostos/service_slot.h"

namespace hostos {

class Console {
 public:
  virtual ~Console() = default;
  static std::unique_ptr<Console> create();

  // The owner of "/dev/console" (links followed); absent when it cannot be read.
  virtual std::optional<uint32_t> owner_uid() = 0;
};

inline Console& console() { return ServiceSlot<Console>::get(); }

}  // namespace hostos
