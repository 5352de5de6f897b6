// Unix-domain stream sockets as the local channel opens and accepts them: close-on-exec and
// non-blocking from the first instant, so that no program started meanwhile inherits one and
// the event loop never blocks on one. Asio's own open and accept leave a socket inheritable.
#pragma once

#include "libs/hostos/result.h"

namespace hostos {

// A new, unconnected socket; the caller owns the descriptor.
[[nodiscard]] Result<int> open_local_stream_socket();

// The next pending connection on the listening socket `listener`; the caller owns the
// descriptor. `std::errc::operation_would_block` when none is pending.
[[nodiscard]] Result<int> accept_local_stream(int listener);

}  // namespace hostos
