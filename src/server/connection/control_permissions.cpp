#include "src/server/connection/control_permissions.h"

#include <algorithm>

namespace libtessavar::server::connection {

ControlPermissionList& CONTROL_PERMISSION_LIST() {
  static auto* list = new ControlPermissionList();  // leaked: connections may run at exit
  return *list;
}

std::optional<bool> get_control_permission_state() {
  ControlPermissionList& list = CONTROL_PERMISSION_LIST();
  std::lock_guard lock(list.mu);
  auto has_state = [&](unsigned state) {
    return std::ranges::any_of(
        list.entries, [&](const ControlPermission& entry) { return entry.state == state; });
  };
  if (has_state(1)) return false;
  if (has_state(2)) return true;
  return std::nullopt;
}

}  // namespace libtessavar::server::connection
