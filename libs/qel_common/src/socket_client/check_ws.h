// The WebSocket endpoint rule: with the option "allow-websocket" on, an outgoing connect to a
// server's host and port goes to a WebSocket URL derived from them instead ("/ws/id" for the
// rendezvous port and the one below it, "/ws/relay" for any other). It is a text rule built on
// the host-port split, so it sits beside it, above the WebSocket stream it names; the rule
// keeps its name in qel_common::websocket.
#pragma once

#include <string>

namespace qel_common::websocket {

// The endpoint unchanged, or its WebSocket URL. Reads "allow-websocket", "api-server" and the
// rendezvous server at every call; never fails (a text it cannot split comes back as given).
std::string check_ws(const std::string& endpoint);

}  // namespace qel_common::websocket
