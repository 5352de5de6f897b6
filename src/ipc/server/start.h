// `libtessavar::ipc::start`, the IPC server as the service runs it: the listener of one
// channel with the real stale-socket probe, the accept loop with its peer checks, and a task
// per connection that hands messages to the dispatcher `handle`.
#pragma once

#include <string>

#include "libs/qel_common/src/error.h"

namespace libtessavar::ipc {

// Blocks on the calling thread, which runs the server's single-threaded event loop. Returns
// only when the listener cannot be set up, with the set-up's error unchanged.
[[nodiscard]] qel_common::Result<void> start(std::string postfix);

}  // namespace libtessavar::ipc
