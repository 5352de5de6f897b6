// Process-wide values the dispatcher answers with or writes, shared with parts of the product
// that lie outside this system (input tracking, deployment). Here they keep their start
// values except for what the dispatcher stores.
#pragma once

#include <atomic>
#include <cstdint>

namespace libtessavar::ipc {

inline constinit std::atomic<int64_t> LAST_CLICK_TIME{0};
inline constinit std::atomic<int64_t> LAST_MOUSE_MOVE_TIME{0};
inline constinit std::atomic<bool> DEPLOYED_FLAG{false};

}  // namespace libtessavar::ipc
