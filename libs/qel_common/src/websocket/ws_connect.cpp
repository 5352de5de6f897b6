#include "libs/qel_common/src/websocket/ws_connect.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/status.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/tcp/target.h"
#include "libs/qel_common/src/timeout.h"
#include "libs/qel_common/src/tls/fallback_chain.h"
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

// The source of the in-process configuration, held in a variable so that
// exchange_in_process_config can replace it.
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

// An operation cut off by the time limit reports an ordinary error, so the clock decides: past the
// deadline the text is dropped and the empty outcome stands for a timeout.
Outcome failed(Deadline deadline, std::string text) {
  if (expired(deadline)) return {};
  return Outcome{nullptr, Failure{std::move(text)}};
}

// Rounds down to whole milliseconds and stops at 0, since a negative difference would become a
// huge unsigned number.
uint64_t ms_until(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<uint64_t>(left.count()) : 0;
}

// The upgrade request and its answer; the answer is kept to tell a redirect from a refusal.
// Nothing on success.
template <typename Ws>
asio::awaitable<std::optional<Outcome>> upgrade(Ws& ws, const WsUrl& url, Deadline deadline) {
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
  co_return std::nullopt;
}

// Connects the socket under `ws`, lays TLS on it for a TLS stream, and upgrades. Nothing on
// success.
template <typename Ws>
asio::awaitable<std::optional<Outcome>> connect_and_upgrade(
    Ws& ws, const WsUrl& url, const std::vector<tcp::SocketAddress>& addresses,
    const std::optional<tls::ClientConfig>& tls, Deadline deadline) {
  auto [connect_error, ignored] =
      co_await asio::async_connect(beast::get_lowest_layer(ws), addresses, use_tuple);
  if (connect_error) co_return failed(deadline, connect_error.message());
  if constexpr (std::is_same_v<Ws, TlsWs>) {
    auto shaken = co_await tls::client_handshake(ws.next_layer().next_layer(), *tls, url.host);
    if (!shaken) co_return failed(deadline, shaken.error().message());
  }
  co_return co_await upgrade(ws, url, deadline);
}

// The connect, the TLS handshake and the upgrade on `ws` end at `deadline`: the socket is
// closed then, which ends whichever of them is under way with an error. Reads and sends keep
// their own limits once connected.
template <typename Ws>
asio::awaitable<Outcome> connect_within(Ws ws, const WsUrl& url,
                                        const std::vector<tcp::SocketAddress>& addresses,
                                        std::optional<tls::ClientConfig> tls, Deadline deadline) {
  // Cleared before `ws` moves on: a time-out handler already queued then touches nothing.
  auto guarded = std::make_shared<asio::ip::tcp::socket*>(&beast::get_lowest_layer(ws));
  asio::steady_timer limit(ws.get_executor(), deadline);
  limit.async_wait([guarded](boost::system::error_code error) {
    boost::system::error_code ignored;
    if (!error && *guarded) (*guarded)->close(ignored);
  });
  std::optional<Outcome> failure = co_await connect_and_upgrade(ws, url, addresses, tls, deadline);
  *guarded = nullptr;
  limit.cancel();
  if (failure) co_return std::move(*failure);
  std::shared_ptr<asio::ssl::context> context = tls ? tls->context : nullptr;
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

  asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
  if (!tls) {
    co_return co_await connect_within(PlainWs(std::move(socket)), url, *addresses, std::nullopt,
                                      deadline);
  }
  TlsWs ws(asio::ssl::stream<asio::ip::tcp::socket>(std::move(socket), *tls->context));
  co_return co_await connect_within(std::move(ws), url, *addresses, std::move(tls), deadline);
}

// One try of the chain: the TLS layer of `way`, then the connect within `ms`. A failure the
// WebSocket client reports goes through the fallbacks; a connector that cannot be built or
// the time limit ends the connect.
asio::awaitable<tls::TryOutcome<IoPtr, Failure>> try_once(const WsUrl& url, tls::TlsWay way,
                                                          uint64_t ms) {
  const bool accept = way.accepting();
  std::optional<tls::ClientConfig> tls;
  if (way.kind == tls::TlsType::NativeTls) {
    auto config = tls::native_client_config(accept);
    if (!config) co_return config.error();
    tls = std::move(*config);
  } else if (way.kind == tls::TlsType::InternalTls) {
    auto config = in_process_config(accept);
    if (!config) {
      QEL_WARN(LOG_TARGET, "Failed to get client config: {:?}, fallback to default connector",
               config.error());
      // The platform stack with every default, verifying; the try stays in-process for
      // the fallbacks and the cache.
      config = tls::native_client_config(false);
      if (!config) co_return config.error();
    }
    tls = std::move(*config);
  }

  const Deadline deadline = deadline_after(ms);
  Outcome outcome = co_await connect_once(url, std::move(tls), deadline);
  using TryResult = boost::system::result<IoPtr, Failure>;
  if (outcome.io) co_return TryResult(std::move(outcome.io));
  if (!outcome.failure) co_return deadline_elapsed();
  co_return TryResult(boost::system::in_place_error, std::move(*outcome.failure));
}

}  // namespace

asio::awaitable<Result<IoPtr>> try_connect(Attempt attempt) {
  auto url = parse_ws_url(attempt.url);
  if (!url) co_return url.error();

  const std::string& text = attempt.url;
  tls::ChainStart start{attempt.url, tls::TlsWay{attempt.kind, attempt.accept_invalid},
                        attempt.kind_known, attempt.starting_accept_invalid};
  tls::FallbackRules<Failure> rules{
      // The platform stack gets its own try accepting invalid certificates.
      .platform_retries_accepting = true,
      .retrying_accepting =
          [&text](const tls::TlsWay& failed, const Failure& e) {
            QEL_WARN(LOG_TARGET,
                     "WebSocket connection with {} failed, retrying accepting invalid "
                     "certificates: {}, {:?}",
                     tls::stack_name(failed.kind), text, e.text);
          },
      .falling_back_to_platform =
          [&text](const tls::TlsWay& failed, const Failure& e) {
            QEL_WARN(LOG_TARGET, "WebSocket connection with {} failed, retrying with {}: {}, {:?}",
                     tls::stack_name(failed.kind), tls::stack_name(tls::TlsType::NativeTls), text,
                     e.text);
          },
      .final_failure = [&text](const tls::TlsWay& failed, Failure e) -> Error {
        QEL_ERROR(LOG_TARGET, "WebSocket connection failed with tls_type {}: {}, {:?}", failed.kind,
                  text, e.text);
        if (e.redirected) {
          return Error::format(
              "WebSocket connection failed ({}). The server may not support WebSocket.", e.text);
        }
        return Error::format("WebSocket error: {}", e.text);
      }};
  const uint64_t ms = attempt.ms;
  auto chain = tls::run_fallback_chain<IoPtr>(
      std::move(start), [&url, ms](const tls::TlsWay& way) { return try_once(*url, way, ms); },
      std::move(rules));
  co_return co_await std::move(chain);
}

asio::awaitable<Result<WsFramedStream>> WsFramedStream::new_(std::string url, uint64_t ms) {
  const auto cached = tls::get_cached_tls_type(url);
  const auto accept = tls::get_cached_tls_accept_invalid_cert(
      url, config::Config::is_insecure_tls_fallback_allowed());
  // A named argument: GCC 12 destroys a temporary coroutine argument twice.
  Attempt first{url,    ms,     cached.value_or(tls::TlsType::InternalTls),
                accept, accept, cached.has_value()};
  auto io = co_await try_connect(std::move(first));
  if (!io) co_return io.error();

  boost::system::error_code error;
  const tcp::SocketAddress peer = std::visit(
      [&](auto& ws) { return beast::get_lowest_layer(ws).remote_endpoint(error); }, (*io)->ws);
  if (error) {
    (*io)->close();
    co_return Error::from_os(error);
  }
  co_return WsFramedStream(std::move(*io), peer, ms);
}

namespace testing {
// Returns the previous function, so that the caller can put it back afterwards.
InProcessConfig exchange_in_process_config(InProcessConfig replacement) {
  return std::exchange(in_process_config, replacement);
}
}  // namespace testing

}  // namespace qel_common::websocket
