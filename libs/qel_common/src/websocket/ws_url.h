// The parts of a "ws://" or "wss://" URL that the WebSocket upgrade request is built from: the
// host to reach, the port (80 or 443 when none is given), the Host header's text and the
// request target. A URL that yields no request is refused before anything is sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "libs/qel_common/src/error.h"

namespace qel_common::websocket {

struct WsUrl {
  bool secure = false;  // "wss"
  std::string host;     // without brackets: "::1"
  uint16_t port = 0;
  std::string authority;  // as written, for the Host header: "[::1]:21118"
  std::string target;     // path and query, "/" when the URL has neither
};

// User information in the URL is refused: nothing in the system puts any there, and it would
// otherwise travel into log lines.
[[nodiscard]] Result<WsUrl> parse_ws_url(std::string_view url);

}  // namespace qel_common::websocket
