/*
 * Opens a framed stream to a target through the configured proxy. Resolving the proxy and parsing
 * the target come before the socket is opened, so a failure in either costs no connection. One TCP
 * connection is then made, and the scheme's kind picks the handshake that runs on it. The HTTP and
 * SOCKS5 handshakes run here, each under one time limit; the HTTPS one goes to `https_connect`
 * with no limit around it at this level. The socket is moved from step to step, so a failed step
 * closes it when its current owner is destroyed.
 */
#include <fmt/ostream.h>

#include <boost/asio/this_coro.hpp>

#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/proxy/connect_target.h"
#include "libs/qel_common/src/proxy/http_connect.h"
#include "libs/qel_common/src/proxy/proxy.h"
#include "libs/qel_common/src/proxy/socks5.h"
#include "libs/qel_common/src/tcp/connect_socket.h"
#include "libs/qel_common/src/timeout.h"

namespace qel_common::proxy {
namespace {

namespace asio = boost::asio;
using Socket = asio::ip::tcp::socket;
constexpr std::string_view kTarget = "qel_common::proxy";

asio::awaitable<Result<tcp::FramedStream>> http_tunnel(Socket socket, HandshakeTarget target,
                                                       std::optional<ProxyAuth> auth,
                                                       tcp::SocketAddress recorded) {
  // Named before the co_await: GCC 12 destroys a temporary coroutine argument twice.
  auto handshake = http_connect(socket, std::move(target), std::move(auth));
  // The handshake borrows `socket`, which lives in this coroutine's frame, so the socket may be
  // moved into the transport only after this await ends.
  auto rest = co_await std::move(handshake);
  if (!rest) co_return rest.error().to_error();
  // `*rest` holds bytes already taken off the socket; without them the stream would miss the start
  // of what the target sent.
  co_return tcp::FramedStream(tcp::make_transport(std::move(socket)), recorded, *rest);
}

asio::awaitable<Result<tcp::FramedStream>> socks5_tunnel(Socket socket, HandshakeTarget target,
                                                         std::optional<ProxyAuth> auth,
                                                         tcp::SocketAddress recorded) {
  // Named before the await for the same GCC 12 reason as in `http_tunnel`.
  auto handshake = socks5::connect(socket, std::move(target), std::move(auth));
  auto opened = co_await std::move(handshake);
  if (!opened) co_return opened.error();
  co_return tcp::FramedStream(tcp::make_transport(std::move(socket)), recorded);
}

}  // namespace

asio::awaitable<Result<Socket>> Proxy::new_stream(tcp::SocketAddress local,
                                                  tcp::SocketAddress proxy) const {
  auto socket = tcp::new_socket(co_await asio::this_coro::executor, local);
  if (!socket) co_return socket.error();
  auto connecting = tcp::connect_socket(std::move(*socket), proxy);
  // The limit covers the TCP connect alone; the handshake that follows gets its own. With 5000 ms,
  // an HTTP or SOCKS5 connect may spend up to 5 s here and 5 s more in its tunnel.
  auto connected = co_await timeout(ms_timeout_, std::move(connecting));
  if (!connected) co_return connected.error();
  // A refused TCP_NODELAY only costs latency, so its error is dropped and the connection kept.
  boost::system::error_code ignored;
  connected->set_option(asio::ip::tcp::no_delay(true), ignored);
  co_return std::move(*connected);
}

// The coroutine refers to the `Proxy` through `this` and does not move it into its frame, so the
// object must outlive the await.
asio::awaitable<Result<tcp::FramedStream>> Proxy::connect(
    std::string target, std::optional<tcp::SocketAddress> local) && {
  QEL_TRACE(kTarget, "Connect to proxy server");
  const auto proxy = proxy_addrs();
  if (!proxy) co_return proxy.error().to_error();
  auto parsed = parse_target(target);
  if (!parsed) co_return parsed.error().to_error();
  const tcp::SocketAddress bind_to = local.value_or(tcp::SocketAddress(proxy->protocol(), 0));

  auto socket = co_await new_stream(bind_to, *proxy);
  if (!socket) co_return socket.error();
  boost::system::error_code error;
  // Read before the switch, since each branch moves the socket away.
  const tcp::SocketAddress recorded = socket->local_endpoint(error);
  if (error) co_return Error::from_os(error);

  const auto& auth = scheme_.auth();
  switch (scheme_.kind()) {
    case ProxyScheme::Kind::Http: {
      QEL_TRACE(kTarget, "Connect to remote http proxy server: {}", fmt::streamed(*proxy));
      auto tunnel = http_tunnel(std::move(*socket), std::move(*parsed), auth, recorded);
      co_return co_await timeout(ms_timeout_, std::move(tunnel));
    }
    case ProxyScheme::Kind::Https: {
      QEL_TRACE(kTarget, "Connect to remote https proxy server: {}", fmt::streamed(*proxy));
      // Takes `bind_to`, not `recorded`: a further connection with port 0 gets a fresh port, while
      // `recorded` names the one the first connection holds.
      auto connecting = https_connect(std::move(*socket), bind_to, *proxy, std::move(*parsed));
      auto tunnel = co_await std::move(connecting);
      if (!tunnel) co_return tunnel.error();
      co_return tcp::FramedStream(std::move(tunnel->transport), recorded, tunnel->already_read);
    }
    case ProxyScheme::Kind::Socks5:
      break;
  }
  QEL_TRACE(kTarget, "Connect to remote socket5 proxy server: {}", fmt::streamed(*proxy));
  auto tunnel = socks5_tunnel(std::move(*socket), std::move(*parsed), auth, recorded);
  co_return co_await timeout(ms_timeout_, std::move(tunnel));
}

}  // namespace qel_common::proxy
