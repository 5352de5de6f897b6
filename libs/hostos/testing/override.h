// Replaces one host-OS interface for the scope of a test:
//   hostos::testing::Override<hostos::User> user(std::make_unique<FakeUser>());
// The previous implementation is back when the override ends.
#pragma once

#include <memory>
#include <utility>

#include "libs/hostos/service_slot.h"

namespace hostos::testing {

template <typename Interface>
class Override {
 public:
  explicit Override(std::unique_ptr<Interface> replacement)
      : replacement_(std::move(replacement)),
        previous_(ServiceSlot<Interface>::exchange(replacement_.get())) {}
  ~Override() { ServiceSlot<Interface>::exchange(previous_); }
  Override(const Override&) = delete;
  Override& operator=(const Override&) = delete;

  Interface& get() { return *replacement_; }

 private:
  std::unique_ptr<Interface> replacement_;
  Interface* previous_;
};

}  // namespace hostos::testing
