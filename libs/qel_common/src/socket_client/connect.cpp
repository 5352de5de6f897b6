#include "libs/qel_common/src/socket_client/connect.h"

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/proxy/proxy.h"
#include "libs/qel_common/src/socket_client/check_ws.h"

namespace qel_common::socket_client {

namespace asio = boost::asio;

asio::awaitable<Result<stream::Stream>> connect_tcp(std::string target, uint64_t ms) {
  std::string endpoint = websocket::check_ws(target);
  if (endpoint.starts_with("ws://") || endpoint.starts_with("wss://")) {
    // Named before the co_await: GCC 12 destroys a temporary coroutine argument twice.
    auto connecting = websocket::WsFramedStream::new_(std::move(endpoint), ms);
    auto ws = co_await std::move(connecting);
    if (!ws) co_return ws.error();
    co_return stream::Stream(std::move(*ws));
  }
  // The caller's target goes on unchanged; the result of check_ws counts only for WebSocket.
  auto connecting = connect_tcp_local(std::move(target), std::nullopt, ms);
  auto tcp = co_await std::move(connecting);
  if (!tcp) co_return tcp.error();
  co_return stream::Stream(std::move(*tcp));
}

asio::awaitable<Result<tcp::FramedStream>> connect_tcp_local(
    std::string target, std::optional<tcp::SocketAddress> local, uint64_t ms) {
  const auto setting = config::Config::get_socks();
  if (!setting) {
    auto connecting = tcp::FramedStream::new_(std::move(target), local, ms);
    co_return co_await std::move(connecting);
  }
  auto proxy = proxy::Proxy::create(setting->proxy, ms);
  if (!proxy) co_return proxy.error().to_error();
  // With a user name but no password, credentials in the proxy URL stay in force.
  if (!setting->username.empty() && !setting->password.empty()) {
    proxy->scheme().set_basic_auth(setting->username, setting->password);
  }
  auto connecting = std::move(*proxy).connect(std::move(target), local);
  co_return co_await std::move(connecting);
}

}  // namespace qel_common::socket_client
