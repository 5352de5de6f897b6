// The per-connection control-permission states the remote side may modify, and the one answer
// the local channel asks of them. The code that fills the list lies outside this system, so
// here the list stays empty and the answer is none.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace libtessavar::server::connection {

struct ControlPermission {
  uint8_t state : 2 = 0;  // 1 forbids remote modification, 2 allows it
};

struct ControlPermissionList {
  std::mutex mu;
  std::vector<ControlPermission> entries;  // guarded by mu
};

ControlPermissionList& CONTROL_PERMISSION_LIST();

// False when any entry has state 1, else true when any has state 2, else none. Any thread.
std::optional<bool> get_control_permission_state();

}  // namespace libtessavar::server::connection
