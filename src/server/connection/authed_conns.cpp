/*
 * Counts the video connections in one pass under the list's read access, so the number is a
 * snapshot that may be outdated once returned.
 */
#include "src/server/connection/authed_conns.h"

#include <algorithm>

namespace libtessavar::server::connection {

uint64_t video_conn_count() {
  return AUTHED_CONNS.read([](const std::vector<AuthedConn>& conns) {
    return std::ranges::count_if(conns, [](const AuthedConn& conn) { return conn.kind == 0; });
  });
}

}  // namespace libtessavar::server::connection
