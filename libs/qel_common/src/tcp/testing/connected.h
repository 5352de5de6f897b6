// A framed stream connected to a test's loopback listener, with the server's end of the
// connection, for tests that script the server side by hand.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <optional>
#include <stdexcept>
#include <utility>

#include "libs/qel_common/src/tcp/framed_stream.h"
#include "libs/qel_common/src/testing/loopback.h"

namespace qel_common::tcp::testing {

struct Connected {
  FramedStream client;
  boost::asio::ip::tcp::socket server;
};

// Throws when the connect fails, which fails the test that runs it.
inline boost::asio::awaitable<Connected> connect_to(
    qel_common::testing::LoopbackListener& listener) {
  auto client = co_await FramedStream::new_(listener.address(), std::nullopt, 5000);
  if (!client) throw std::runtime_error(client.error().message());
  auto server = co_await listener.accept();
  co_return Connected{std::move(*client), std::move(server)};
}

}  // namespace qel_common::tcp::testing
