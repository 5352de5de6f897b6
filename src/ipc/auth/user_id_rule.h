// The user-id rule of the IPC server's protected channels: only root and the console's owner
// may connect. Refusals are logged through a RejectLogLimiter, so a flood of attempts writes
// one line per interval with the count of those left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "src/ipc/auth/reject_log_limiter.h"

namespace libtessavar::ipc::ipc_auth {

// True when the peer's user id is known and is root or the console owner's.
bool user_id_rule_passes(std::optional<uint32_t> peer_uid, std::optional<uint32_t> active_uid);

// Counts one refusal seen at `now` in `limiter` and logs it at warn level when the limiter
// lets it through. The count is kept whatever the log level.
void log_user_id_rejection(RejectLogLimiter& limiter, RejectLogLimiter::Clock::time_point now,
                           std::string_view postfix, std::optional<uint32_t> peer_uid,
                           std::optional<uint32_t> active_uid);

}  // namespace libtessavar::ipc::ipc_auth
