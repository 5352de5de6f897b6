/*
 * Reads and changes the unlock PIN in the shared Config2 record under its lock; while the disable
 * switch is on, the PIN reads as empty and changes are ignored.
 */
#include <utility>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"

namespace qel_common::config {

std::string Config::get_unlock_pin() {
  if (is_disable_unlock_pin()) return std::string();
  return STORED_CONFIG2.read([](const Config2& held) { return held.unlock_pin; });
}

void Config::set_unlock_pin(std::string pin) {
  if (is_disable_unlock_pin()) return;
  STORED_CONFIG2.write([&](Config2& held) {
    // An unchanged PIN returns before store(), so the file is not rewritten.
    if (held.unlock_pin == pin) return;
    held.unlock_pin = std::move(pin);
    held.store();
  });
}

}  // namespace qel_common::config
