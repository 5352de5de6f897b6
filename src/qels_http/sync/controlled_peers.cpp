#include "src/qels_http/sync/controlled_peers.h"

#include <utility>

namespace libtessavar::qels_http::sync {

ControlledPeers& CONTROLLED_PEERS() {
  static auto* peers = new ControlledPeers();  // leaked: used until the process ends
  return *peers;
}

void set_controlled_peers(std::vector<std::string> ids) {
  ControlledPeers& peers = CONTROLLED_PEERS();
  std::lock_guard lock(peers.mu);
  peers.ids = std::move(ids);
}

}  // namespace libtessavar::qels_http::sync
