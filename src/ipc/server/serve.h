// The IPC server of one channel, run on the calling thread: a single-threaded event loop
// that sets up the channel's listener and then accepts and serves connections for the life
// of the process. The listener's probe and the per-connection task come from the caller.
#pragma once

#include <string>

#include "libs/qel_common/src/error.h"
#include "src/ipc/server/accept_loop.h"
#include "src/ipc/server/listener.h"

namespace libtessavar::ipc {

// Blocks. Returns only when the listener cannot be set up, with new_listener's error. An event
// loop that cannot be built ends the process.
[[nodiscard]] qel_common::Result<void> serve(std::string postfix, ListenerProbe probe,
                                             ConnectionHandler handler);

}  // namespace libtessavar::ipc
