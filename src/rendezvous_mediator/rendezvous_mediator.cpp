/*
 * Raises the mediator's restart flags and then logs, so the log line follows a request already
 * visible to other threads.
 */
#include "src/rendezvous_mediator/rendezvous_mediator.h"

#include "libs/qel_common/src/log/log.h"

namespace libtessavar::rendezvous_mediator {

void RendezvousMediator::restart() {
  for (std::atomic<bool>& flag : MEDIATOR_RESTART_FLAGS) flag.store(true);
  QEL_INFO("libtessavar::rendezvous_mediator", "server restart");
}

}  // namespace libtessavar::rendezvous_mediator
