// The ids of the peers this device controls, as the user interface last reported them over
// the local channel. Kept for the account-sync code, which lies outside this system.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace libtessavar::qels_http::sync {

struct ControlledPeers {
  std::mutex mu;
  std::vector<std::string> ids;  // guarded by mu
};

ControlledPeers& CONTROLLED_PEERS();

// Replaces the whole list. Any thread.
void set_controlled_peers(std::vector<std::string> ids);

}  // namespace libtessavar::qels_http::sync
