/*
 * Applies the user-id rule and then the executable rule to an accepted socket, stopping at the
 * first refusal. An unknown pid or user id of the peer is passed on as an empty optional, which
 * the rules themselves refuse.
 */
#include "src/ipc/auth/peer_checks.h"

#include "libs/hostos/console.h"
#include "libs/hostos/peer_credentials.h"
#include "libs/qel_common/src/log/log.h"
#include "src/ipc/auth/executable_rule.h"
#include "src/ipc/auth/user_id_rule.h"
#include "src/ipc/value_text.h"

namespace libtessavar::ipc::ipc_auth {

bool peer_passes_checks(int socket_fd, std::string_view postfix, RejectLogLimiter& limiter) {
  std::optional<uint32_t> peer_pid = hostos::peer_credentials().peer_pid(socket_fd);
  std::optional<uint32_t> peer_uid = hostos::peer_credentials().peer_uid(socket_fd);
  std::optional<uint32_t> active_uid = hostos::console().owner_uid();
  // Going first, this rule keeps other users' attempts away from the process and file reads of the
  // executable rule, and from its log line, which has no limit.
  if (!user_id_rule_passes(peer_uid, active_uid)) {
    log_user_id_rejection(limiter, RejectLogLimiter::Clock::now(), postfix, peer_uid, active_uid);
    return false;
  }
  auto executable = ensure_peer_executable_matches_current_by_pid_opt(postfix, peer_pid);
  if (!executable) {
    // Not rate-limited: only root or the console's owner gets this far.
    QEL_WARN("libtessavar::ipc::ipc_auth",
             "Rejected unauthorized connection on protected service-scoped IPC channel due to "
             "executable mismatch: postfix={}, peer_pid={}, err={}",
             postfix, debug_form(peer_pid), executable.error());
    return false;
  }
  return true;
}

}  // namespace libtessavar::ipc::ipc_auth
