// The ids of the peers this device controls, as the user interface last reported them over
// the local channel. Kept for the account-sync code, which lies outside this system.
#pragma once

#include <string>
#include <vector>

#include "libs/qel_common/src/process_wide.h"

namespace libtessavar::qels_http::sync {

inline constinit qel_common::ProcessWide<std::vector<std::string>> CONTROLLED_PEERS;

// Replaces the whole list. Any thread.
void set_controlled_peers(std::vector<std::string> ids);

}  // namespace libtessavar::qels_http::sync
