#include "libs/qel_common/src/websocket/ws_connect.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/status.hpp>
#include <chrono>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/tcp/target.h"
#include "libs/qel_common/src/timeout.h"
#include "libs/qel_common/src/tls/native_tls.h"
#include "libs/qel_common/src/tls/tls_client.h"
#include "libs/qel_common/src/verifier/verifier.h"
#include "libs/qel_common/src/websocket/ws_io.h"
#include "libs/qel_common/src/websocket/ws_url.h"

namespace qel_common::websocket {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using Deadline = WsFramedStream::Deadline;
using IoPtr = std::shared_ptr<WsFramedStream::Io>;
constexpr char LOG_TARGET[] = "qel_common::websocket";
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

testing::InProcessConfig in_process_config = &verifier::client_config;

// What the WebSocket client reported for a failed attempt.
struct Failure {
  std::string text;
  bool redirected = false;  // the server answered the upgrade with a 3xx status
};

// A connection, or why there is none; neither means the time limit ran out.
struct Outcome {
  IoPtr io;
  std::optional<Failure> failure;
};

bool expired(Deadline deadline) { return std::chrono::steady_clock::now() >= deadline; }

Outcome failed(Deadline deadline, std::string text) {
  if (expired(deadline)) return {};
  return Outcome{nullptr, Failure{std::move(text)}};
}

uint64_t ms_until(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<uint64_t>(left.count()) : 0;
}

// The upgrade request and its answer; the answer is kept to tell a redirect from a refusal.
template <typename Ws>
asio::awaitable<Outcome> upgrade(Ws ws, const WsUrl& url, Deadline deadline,
                                 std::shared_ptr<asio::ssl::context> context) {
  configure(ws);
  ws.set_option(
      beast::websocket::stream_base::decorator([](beast::websocket::request_type& request) {
        request.set(http::field::connection, "Upgrade");
      }));
  beast::websocket::response_type answer;
  auto [error] = co_await ws.async_handshake(answer, url.authority, url.target, use_tuple);
  if (error == beast::websocket::error::upgrade_declined && !expired(deadline)) {
    const unsigned status = answer.result_int();
    Failure declined{fmt::format("HTTP error: {} {}", status,
                                 std::string_view(http::obsolete_reason(answer.result())))};
    declined.redirected = status >= 300 && status <= 399;
    co_return Outcome{nullptr, std::move(declined)};
  }
  if (error) co_return failed(deadline, error.message());
  // Only the connect and the handshake are bounded; reads and sends keep their own limits.
  beast::get_lowest_layer(ws).expires_never();
  co_return Outcome{std::make_shared<WsFramedStream::Io>(std::move(ws), std::move(context)),
                    std::nullopt};
}

// Resolves, connects, lays TLS on the connection when `tls` is given, and upgrades, all
// before `deadline`.
asio::awaitable<Outcome> connect_once(const WsUrl& url, std::optional<tls::ClientConfig> tls,
                                      Deadline deadline) {
  const std::string host_port = url.host.find(':') != std::string::npos
                                    ? fmt::format("[{}]:{}", url.host, url.port)
                                    : fmt::format("{}:{}", url.host, url.port);
  auto addresses = co_await qel_common::timeout(ms_until(deadline), tcp::resolve_target(host_port));
  if (!addresses) co_return failed(deadline, addresses.error().message());

  beast::tcp_stream connection(co_await asio::this_coro::executor);
  connection.expires_at(deadline);
  auto [connect_error, ignored] = co_await connection.async_connect(*addresses, use_tuple);
  if (connect_error) co_return failed(deadline, connect_error.message());

  if (!tls) co_return co_await upgrade(PlainWs(std::move(connection)), url, deadline, nullptr);
  asio::ssl::stream<beast::tcp_stream> secure(std::move(connection), *tls->context);
  auto shaken = co_await tls::client_handshake(secure, *tls, url.host);
  if (!shaken) co_return failed(deadline, shaken.error().message());
  co_return co_await upgrade(TlsWs(std::move(secure)), url, deadline, tls->context);
}

}  // namespace

asio::awaitable<Result<IoPtr>> try_connect(Attempt attempt) {
  auto url = parse_ws_url(attempt.url);
  if (!url) co_return url.error();

  const bool accept = attempt.accept_invalid.value_or(false);
  std::optional<tls::ClientConfig> tls;
  if (attempt.kind == tls::TlsType::NativeTls) {
    auto config = tls::native_client_config(accept);
    if (!config) co_return config.error();
    tls = std::move(*config);
  } else if (attempt.kind == tls::TlsType::InternalTls) {
    auto config = in_process_config(accept);
    if (!config) {
      QEL_WARN(LOG_TARGET, "Failed to get client config: {:?}, fallback to default connector",
               config.error());
      // The platform stack with every default, verifying; the attempt stays in-process for
      // the fallbacks and the cache.
      config = tls::native_client_config(false);
      if (!config) co_return config.error();
    }
    tls = std::move(*config);
  }

  const Deadline deadline = deadline_after(attempt.ms);
  Outcome outcome = co_await connect_once(*url, std::move(tls), deadline);
  if (outcome.io) {
    tls::upsert_tls_cache(attempt.url, attempt.kind, accept);
    co_return std::move(outcome.io);
  }
  if (!outcome.failure) co_return deadline_elapsed();
  const Failure& e = *outcome.failure;

  if (attempt.kind != tls::TlsType::Plain && !attempt.accept_invalid) {
    QEL_WARN(LOG_TARGET,
             "WebSocket connection with {} failed, retrying accepting invalid certificates: {}, "
             "{:?}",
             tls::stack_name(attempt.kind), attempt.url, e.text);
    attempt.accept_invalid = true;
    co_return co_await try_connect(std::move(attempt));
  }
  if (attempt.kind == tls::TlsType::InternalTls && !attempt.kind_known) {
    QEL_WARN(LOG_TARGET, "WebSocket connection with {} failed, retrying with {}: {}, {:?}",
             tls::stack_name(attempt.kind), tls::stack_name(tls::TlsType::NativeTls), attempt.url,
             e.text);
    attempt.kind = tls::TlsType::NativeTls;
    attempt.accept_invalid = attempt.starting_accept_invalid;
    co_return co_await try_connect(std::move(attempt));
  }
  QEL_ERROR(LOG_TARGET, "WebSocket connection failed with tls_type {}: {}, {:?}", attempt.kind,
            attempt.url, e.text);
  if (e.redirected) {
    co_return Error::format(
        "WebSocket connection failed ({}). The server may not support WebSocket.", e.text);
  }
  co_return Error::format("WebSocket error: {}", e.text);
}

asio::awaitable<Result<WsFramedStream>> WsFramedStream::new_(std::string url, uint64_t ms) {
  const auto cached = tls::get_cached_tls_type(url);
  const auto accept = tls::get_cached_tls_accept_invalid_cert(
      url, config::Config::get_option("allow-insecure-tls-fallback") == "Y");
  // A named argument: GCC 12 destroys a temporary coroutine argument twice.
  Attempt first{url,    ms,     cached.value_or(tls::TlsType::InternalTls),
                accept, accept, cached.has_value()};
  auto io = co_await try_connect(std::move(first));
  if (!io) co_return io.error();

  boost::system::error_code error;
  const tcp::SocketAddress peer = std::visit(
      [&](auto& ws) { return beast::get_lowest_layer(ws).socket().remote_endpoint(error); },
      (*io)->ws);
  if (error) {
    (*io)->close();
    co_return Error::from_os(error);
  }
  co_return WsFramedStream(std::move(*io), peer, ms);
}

namespace testing {
InProcessConfig exchange_in_process_config(InProcessConfig replacement) {
  return std::exchange(in_process_config, replacement);
}
}  // namespace testing

}  // namespace qel_common::websocket
