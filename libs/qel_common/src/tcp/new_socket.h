// The socket of every outgoing TCP connection: non-blocking, close-on-exec, bound to a local
// address with both reuse options on, so that two sockets may share a local address and port
// (the NAT probes connect twice from one port).
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "libs/qel_common/src/error.h"

namespace qel_common::tcp {

using SocketAddress = boost::asio::ip::tcp::endpoint;

// A TCP socket of `bind_to`'s family bound to it, not yet connected, served by `executor`.
// A reuse option the system refuses is left off; a failed bind closes the socket.
[[nodiscard]] Result<boost::asio::ip::tcp::socket> new_socket(
    const boost::asio::any_io_executor& executor, const SocketAddress& bind_to);

}  // namespace qel_common::tcp
