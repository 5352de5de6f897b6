/*
 * Decides whether a user id may use a protected channel, and logs a refusal if the limiter admits
 * it.
 */
#include "src/ipc/auth/user_id_rule.h"

#include "libs/qel_common/src/log/log.h"
#include "src/ipc/value_text.h"

namespace libtessavar::ipc::ipc_auth {

bool user_id_rule_passes(std::optional<uint32_t> peer_uid, std::optional<uint32_t> active_uid) {
  // The test for a value must come first: two empty optionals compare equal, so an unknown peer
  // would otherwise match a console without an owner.
  return peer_uid && (*peer_uid == 0 || peer_uid == active_uid);
}

void log_user_id_rejection(RejectLogLimiter& limiter, RejectLogLimiter::Clock::time_point now,
                           std::string_view postfix, std::optional<uint32_t> peer_uid,
                           std::optional<uint32_t> active_uid) {
  // admit() also does the counting, so it is called for every refusal, before any question of log
  // level.
  auto suppressed = limiter.admit(now);
  if (!suppressed) return;
  constexpr std::string_view TARGET = "libtessavar::ipc::ipc_auth";
  // Zero means that nothing was left out since the last line; a suppressed refusal has already
  // returned above.
  if (*suppressed == 0) {
    QEL_WARN(TARGET,
             "Rejected unauthorized connection on protected service-scoped IPC channel: "
             "postfix={}, peer_uid={}, active_uid={}",
             postfix, debug_form(peer_uid), debug_form(active_uid));
  } else {
    QEL_WARN(TARGET,
             "Rejected unauthorized connection on protected service-scoped IPC channel: "
             "postfix={}, peer_uid={}, active_uid={} (suppressed {} similar events)",
             postfix, debug_form(peer_uid), debug_form(active_uid), *suppressed);
  }
}

}  // namespace libtessavar::ipc::ipc_auth
