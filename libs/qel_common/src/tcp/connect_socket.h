// The connect step of an outgoing TCP connection, as an operation that yields the connected
// socket, so that callers can bound it with `qel_common::timeout` (which drops the socket, and
// so closes it, on expiry).
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <utility>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/tcp/new_socket.h"

namespace qel_common::tcp {

inline boost::asio::awaitable<Result<boost::asio::ip::tcp::socket>> connect_socket(
    boost::asio::ip::tcp::socket socket, SocketAddress to) {
  const auto [error] =
      co_await socket.async_connect(to, boost::asio::as_tuple(boost::asio::use_awaitable));
  if (error) co_return Error::from_os(error);
  co_return std::move(socket);
}

}  // namespace qel_common::tcp
