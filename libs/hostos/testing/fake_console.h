// A console owned by the user of the test's choosing (none: "/dev/console" unreadable):
//   hostos::testing::Override<hostos::Console> console(std::make_unique<FakeConsole>(501));
#pragma once

#include <cstdint>
#include <optional>

#include "libs/hostos/console.h"

namespace hostos::testing {

class FakeConsole : public Console {
 public:
  explicit FakeConsole(std::optional<uint32_t> owner) : owner_(owner) {}

  std::optional<uint32_t> owner_uid() override { return owner_; }

 private:
  std::optional<uint32_t> owner_;
};

}  // namespace hostos::testing
