// The authorised connections of the remote-access server, as far as the local channel asks
// about them: how many are video connections. The server that fills the list lies outside
// this system, so here the list stays empty.
#pragma once

#include <cstdint>
#include <vector>

#include "libs/qel_common/src/process_wide.h"

namespace libtessavar::server::connection {

struct AuthedConn {
  uint8_t kind = 0;  // 0 for a video connection
};

inline constinit qel_common::ProcessWide<std::vector<AuthedConn>> AUTHED_CONNS;

// The number of authorised connections of kind 0. Any thread.
uint64_t video_conn_count();

}  // namespace libtessavar::server::connection
