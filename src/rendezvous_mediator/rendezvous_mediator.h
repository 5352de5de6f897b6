// The rendezvous-restart request: what a change of the rendezvous-relevant settings (proxy,
// servers, WebSocket, UDP, API server, insecure TLS fallback) raises so that the rendezvous
// mediator reconnects with them. The mediator that acts on it lies outside this system.
#pragma once

#include <array>
#include <atomic>

namespace libtessavar::rendezvous_mediator {

// Both are raised together and only ever go from false to true; nothing in this system reads
// or clears them.
inline constinit std::array<std::atomic<bool>, 2> MEDIATOR_RESTART_FLAGS{};

class RendezvousMediator {
 public:
  // Raises both MEDIATOR_RESTART_FLAGS, then logs "server restart". Any thread.
  static void restart();
};

}  // namespace libtessavar::rendezvous_mediator
