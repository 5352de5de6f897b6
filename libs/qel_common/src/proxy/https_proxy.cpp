// The HTTPS-proxy connect: the CONNECT exchange inside TLS, with either TLS stack, and the
// chain of fallbacks between them that the TLS-choice caches start and record.
#include <boost/asio/ssl/stream.hpp>
#include <utility>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/proxy/http_connect.h"
#include "libs/qel_common/src/proxy/proxy.h"
#include "libs/qel_common/src/timeout.h"
#include "libs/qel_common/src/tls/native_tls.h"
#include "libs/qel_common/src/tls/tls.h"
#include "libs/qel_common/src/tls/tls_client.h"
#include "libs/qel_common/src/verifier/verifier.h"

namespace qel_common::proxy {
namespace {

namespace asio = boost::asio;
using Socket = asio::ip::tcp::socket;
constexpr std::string_view kTarget = "qel_common::proxy";

// A TLS stream over TCP that keeps its configuration's context alive as long as it is used.
class TlsConnection {
 public:
  TlsConnection(Socket socket, std::shared_ptr<asio::ssl::context> context)
      : context_(std::move(context)),
        stream_(std::make_unique<asio::ssl::stream<Socket>>(std::move(socket), *context_)) {}

  asio::ssl::stream<Socket>& stream() { return *stream_; }
  auto get_executor() { return stream_->get_executor(); }
  template <typename Buffers, typename Handler>
  auto async_read_some(const Buffers& buffers, Handler&& handler) {
    return stream_->async_read_some(buffers, std::forward<Handler>(handler));
  }
  template <typename Buffers, typename Handler>
  auto async_write_some(const Buffers& buffers, Handler&& handler) {
    return stream_->async_write_some(buffers, std::forward<Handler>(handler));
  }
  Socket& lowest_layer() { return stream_->next_layer(); }

 private:
  std::shared_ptr<asio::ssl::context> context_;
  std::unique_ptr<asio::ssl::stream<Socket>> stream_;
};

// Lets `qel_common::timeout` run an operation that fails with a `ProxyError`: the outer result
// fails only with the time-out.
template <typename T>
asio::awaitable<Result<ProxyResult<T>>> timed(uint64_t ms, asio::awaitable<ProxyResult<T>> op) {
  auto lifted =
      [](asio::awaitable<ProxyResult<T>> inner) -> asio::awaitable<Result<ProxyResult<T>>> {
    co_return Result<ProxyResult<T>>(boost::system::in_place_value, co_await std::move(inner));
  };
  auto running = lifted(std::move(op));
  co_return co_await timeout(ms, std::move(running));
}

// Letters, digits, "-" and "_" in labels of 1 to 63 bytes that neither begin nor end with
// "-", at most 253 bytes in all, one final "." allowed.
bool is_dns_name(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('.', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view label = name.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return false;
    }
    for (const char c : label) {
      const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
      if (!allowed) return false;
    }
    start = end + 1;
  }
  return true;
}

bool is_ip_literal(std::string_view name) {
  boost::system::error_code error;
  asio::ip::make_address(std::string(name), error);
  return !error;
}

}  // namespace

asio::awaitable<Result<Proxy::Tunnel>> Proxy::https_connect(Socket first, tcp::SocketAddress local,
                                                            tcp::SocketAddress proxy,
                                                            HandshakeTarget target) const {
  std::string url = "https://" + scheme_.get_host_and_port();
  const auto cached = tls::get_cached_tls_type(url);
  const auto accept = tls::get_cached_tls_accept_invalid_cert(
      url, config::Config::get_option("allow-insecure-tls-fallback") == "Y");
  const HttpsAttempt attempt{std::move(url),     local, proxy, std::move(target),
                             cached.has_value(), accept};
  switch (cached.value_or(tls::TlsType::InternalTls)) {
    case tls::TlsType::NativeTls: {
      // The connection already made is not used; it closes as this returns.
      const Socket unused = std::move(first);
      co_return co_await https_connect_nativetls_wrap_danger(attempt, attempt.starting_accept);
    }
    case tls::TlsType::InternalTls: {
      // Named before the co_await: GCC 12 destroys a temporary coroutine argument twice.
      auto trying = https_connect_internal_tls_wrap_danger(
          attempt, std::optional<Socket>(std::move(first)), attempt.starting_accept);
      co_return co_await std::move(trying);
    }
    case tls::TlsType::Plain:
      break;
  }
  co_return Error("Unreachable, TlsType::Plain in HTTPS proxy");
}

asio::awaitable<Result<Proxy::Tunnel>> Proxy::https_connect_internal_tls_wrap_danger(
    const HttpsAttempt& attempt, std::optional<Socket> connection,
    std::optional<bool> accept) const {
  if (!connection) {
    auto opened = co_await new_stream(attempt.local, attempt.proxy);
    if (!opened) co_return opened.error();
    connection.emplace(std::move(*opened));
  }
  const bool accepting = accept.value_or(false);
  auto handshake = https_connect_internal_tls(std::move(*connection), attempt.target, accepting);
  auto done = co_await timed(ms_timeout_, std::move(handshake));
  if (!done) co_return done.error();
  if (*done) {
    tls::upsert_tls_cache(attempt.url, tls::TlsType::InternalTls, accepting);
    co_return std::move(**done);
  }
  const ProxyError& failure = done->error();
  if (!accept) {
    QEL_WARN(kTarget, "Falling back to {} (accept invalid cert) for HTTPS proxy server.",
             tls::stack_name(tls::TlsType::InternalTls));
    auto retrying = https_connect_internal_tls_wrap_danger(attempt, std::nullopt, true);
    co_return co_await std::move(retrying);
  }
  if (attempt.kind_cached) {
    // The try that failed was in-process, so the line names that stack.
    QEL_ERROR(kTarget, "Failed to connect to HTTPS proxy server with {}: {}.",
              tls::stack_name(tls::TlsType::InternalTls), failure.debug());
    co_return failure.to_error();
  }
  QEL_WARN(kTarget, "Falling back to {} for HTTPS proxy server.",
           tls::stack_name(tls::TlsType::NativeTls));
  co_return co_await https_connect_nativetls_wrap_danger(attempt, attempt.starting_accept);
}

asio::awaitable<Result<Proxy::Tunnel>> Proxy::https_connect_nativetls_wrap_danger(
    const HttpsAttempt& attempt, std::optional<bool> accept) const {
  auto connection = co_await new_stream(attempt.local, attempt.proxy);
  if (!connection) co_return connection.error();
  const bool accepting = accept.value_or(false);
  auto handshake = https_connect_nativetls(std::move(*connection), attempt.target, accepting);
  auto done = co_await timed(ms_timeout_, std::move(handshake));
  if (!done) co_return done.error();
  if (!*done) co_return done->error().to_error();
  tls::upsert_tls_cache(attempt.url, tls::TlsType::NativeTls, accepting);
  co_return std::move(**done);
}

asio::awaitable<ProxyResult<Proxy::Tunnel>> Proxy::https_connect_internal_tls(
    Socket socket, HandshakeTarget target, bool accept_invalid) const {
  const std::string domain = scheme_.get_domain();
  if (!is_dns_name(domain) && !is_ip_literal(domain)) {
    co_return ProxyError::with_text(ProxyError::Kind::AddressResolutionFailed, "invalid dns name");
  }
  auto config = verifier::client_config(accept_invalid);
  if (!config) co_return ProxyError::io(config.error());
  TlsConnection tls(std::move(socket), config->context);
  if (auto shaken = co_await tls::client_handshake(tls.stream(), *config, domain); !shaken) {
    co_return ProxyError::io(shaken.error());
  }
  auto exchange = http_connect(tls.stream(), std::move(target), scheme_.auth());
  auto rest = co_await std::move(exchange);
  if (!rest) co_return rest.error();
  co_return Tunnel{tcp::make_transport(std::move(tls)), std::move(*rest)};
}

asio::awaitable<ProxyResult<Proxy::Tunnel>> Proxy::https_connect_nativetls(
    Socket socket, HandshakeTarget target, bool accept_invalid) const {
  auto config = tls::native_client_config(accept_invalid);
  if (!config) {
    co_return ProxyError::with_text(ProxyError::Kind::NativeTlsError, config.error().message());
  }
  TlsConnection tls(std::move(socket), config->context);
  const std::string domain = scheme_.get_domain();
  if (auto shaken = co_await tls::client_handshake(tls.stream(), *config, domain); !shaken) {
    co_return ProxyError::with_text(ProxyError::Kind::NativeTlsError, shaken.error().message());
  }
  auto exchange = http_connect(tls.stream(), std::move(target), scheme_.auth());
  auto rest = co_await std::move(exchange);
  if (!rest) co_return rest.error();
  co_return Tunnel{tcp::make_transport(std::move(tls)), std::move(*rest)};
}

}  // namespace qel_common::proxy
