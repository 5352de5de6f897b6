// The service's run: after the customisation and logging are in place, the program entry
// hands over here. It names the user the service runs as and serves the protected channel
// "_service" for the life of the process.
#pragma once

namespace libtessavar::platform::macos {

// Blocks while the IPC server runs. Returns only when the server cannot start, after logging
// "Failed to start ipc_service: " with the reason.
void start_os_service();

}  // namespace libtessavar::platform::macos
