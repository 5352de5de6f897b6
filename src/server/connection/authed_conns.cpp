#include "src/server/connection/authed_conns.h"

#include <algorithm>

namespace libtessavar::server::connection {

AuthedConns& AUTHED_CONNS() {
  static auto* conns = new AuthedConns();  // leaked: connections may run at exit
  return *conns;
}

uint64_t video_conn_count() {
  AuthedConns& conns = AUTHED_CONNS();
  std::lock_guard lock(conns.mu);
  return std::ranges::count_if(conns.entries, [](const AuthedConn& c) { return c.kind == 0; });
}

}  // namespace libtessavar::server::connection
