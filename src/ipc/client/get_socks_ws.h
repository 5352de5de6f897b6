// The client side of the `SocksWs` exchange: a process that connects to the network on its own
// (the NAT-type test) asks the user's main process for its proxy setting and WebSocket option,
// keeps a copy of the answer, and does with its own settings when nobody answers in time.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <utility>

#include "libs/qel_common/src/config/config.h"

namespace libtessavar::ipc {

using SocksWsPair = std::pair<std::optional<qel_common::config::Socks5Server>, std::string>;

// The proxy setting and the "allow-websocket" text. Connects to the user's main channel (the
// empty postfix) and waits for the answer, each within IPC_PROBE_TIMEOUT_MS; an answer is
// stored as this process's own proxy setting and option. Any failure, or an answer of another
// kind or without content, gives this process's own settings, read when the exchange is over;
// nothing is logged. Never fails. Runs on the calling task's event loop.
boost::asio::awaitable<SocksWsPair> get_socks_ws();

}  // namespace libtessavar::ipc
