/*
 * Reduces the permission entries to a single answer, searching the list within one read access so
 * that both searches see the same entries.
 */
#include "src/server/connection/control_permissions.h"

#include <algorithm>

namespace libtessavar::server::connection {

std::optional<bool> get_control_permission_state() {
  return CONTROL_PERMISSION_LIST.read(
      [](const std::vector<ControlPermission>& entries) -> std::optional<bool> {
        auto has_state = [&](unsigned state) {
          return std::ranges::any_of(
              entries, [&](const ControlPermission& entry) { return entry.state == state; });
        };
        // The whole list is searched for 1 before 2 is considered, so states 2, 1 give false, not
        // true.
        if (has_state(1)) return false;
        if (has_state(2)) return true;
        return std::nullopt;
      });
}

}  // namespace libtessavar::server::connection
