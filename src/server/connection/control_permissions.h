// The per-connection control-permission states the remote side may modify, and the one answer
// the local channel asks of them. The code that fills the list lies outside this system, so
// here the list stays empty and the answer is none.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "libs/qel_common/src/process_wide.h"

namespace libtessavar::server::connection {

struct ControlPermission {
  uint8_t state : 2 = 0;  // 1 forbids remote modification, 2 allows it
};

inline constinit qel_common::ProcessWide<std::vector<ControlPermission>> CONTROL_PERMISSION_LIST;

// False when any entry has state 1, else true when any has state 2, else none. Any thread.
std::optional<bool> get_control_permission_state();

}  // namespace libtessavar::server::connection
