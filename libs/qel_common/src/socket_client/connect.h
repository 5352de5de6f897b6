// The entry of outgoing connections to servers: over TCP, directly or through the configured
// proxy, or over WebSocket when the endpoint rule turns the server into a WebSocket URL.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/stream/stream.h"
#include "libs/qel_common/src/tcp/framed_stream.h"

namespace qel_common::socket_client {

// A WebSocket stream when `check_ws` gives a "ws://" or "wss://" URL for `target` (the proxy
// setting is then not read), else the TCP stream of `connect_tcp_local`.
[[nodiscard]] boost::asio::awaitable<Result<stream::Stream>> connect_tcp(std::string target,
                                                                         uint64_t ms);

// A framed TCP stream to `target` ("host:port", an IPv6 host in brackets), through the proxy
// when one is set, from `local` or else the unspecified address of the family needed. The
// proxy setting's user name and password replace the proxy URL's credentials only when both
// are non-empty.
[[nodiscard]] boost::asio::awaitable<Result<tcp::FramedStream>> connect_tcp_local(
    std::string target, std::optional<tcp::SocketAddress> local, uint64_t ms);

}  // namespace qel_common::socket_client
