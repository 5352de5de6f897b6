// The checks a peer of a protected channel must pass before it is served: the user-id rule
// (user_id_rule.h) and then the executable rule (executable_rule.h). A refused peer is logged
// here; the accept loop then drops its connection without a word to it.
#pragma once

#include <string_view>

#include "src/ipc/auth/reject_log_limiter.h"

namespace libtessavar::ipc::ipc_auth {

// Reads the peer's pid and user id from the accepted socket and the console's owner, applies
// both rules and logs a refusal, user-id refusals through `limiter` (the server passes
// AUTH_REJECT_LOG_LIMITER). True when the peer may be served. Blocks briefly (process and
// file metadata reads) on the calling thread.
bool peer_passes_checks(int socket_fd, std::string_view postfix, RejectLogLimiter& limiter);

}  // namespace libtessavar::ipc::ipc_auth
