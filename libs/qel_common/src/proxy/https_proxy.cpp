// The HTTPS-proxy connect: the CONNECT exchange inside TLS, with either TLS stack, and the
// chain of fallbacks between them that the TLS-choice caches start and record.
#include <boost/asio/ssl/stream.hpp>
#include <utility>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/proxy/http_connect.h"
#include "libs/qel_common/src/proxy/proxy.h"
#include "libs/qel_common/src/timeout.h"
#include "libs/qel_common/src/tls/fallback_chain.h"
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
      url, config::Config::is_insecure_tls_fallback_allowed());
  const tls::TlsType kind = cached.value_or(tls::TlsType::InternalTls);
  if (kind == tls::TlsType::Plain) co_return Error("Unreachable, TlsType::Plain in HTTPS proxy");

  HttpsAttempt attempt{local, proxy, std::move(target), std::move(first)};
  tls::ChainStart start{std::move(url), tls::TlsWay{kind, accept}, cached.has_value(), accept};
  tls::FallbackRules<ProxyError> rules{
      // A platform try is the last one, whatever its accept state.
      .platform_retries_accepting = false,
      .retrying_accepting =
          [](const tls::TlsWay& failed, const ProxyError&) {
            QEL_WARN(kTarget, "Falling back to {} (accept invalid cert) for HTTPS proxy server.",
                     tls::stack_name(failed.kind));
          },
      .falling_back_to_platform =
          [](const tls::TlsWay&, const ProxyError&) {
            QEL_WARN(kTarget, "Falling back to {} for HTTPS proxy server.",
                     tls::stack_name(tls::TlsType::NativeTls));
          },
      .final_failure = [](const tls::TlsWay& failed, ProxyError failure) -> Error {
        // Only an in-process try with a cached kind ends with a line, naming the stack that
        // failed; a failed platform try is reported by the caller alone.
        if (failed.kind == tls::TlsType::InternalTls) {
          QEL_ERROR(kTarget, "Failed to connect to HTTPS proxy server with {}: {}.",
                    tls::stack_name(failed.kind), failure.debug());
        }
        return failure.to_error();
      }};
  auto chain = tls::run_fallback_chain<Tunnel>(
      std::move(start),
      [this, &attempt](const tls::TlsWay& way) { return https_try(attempt, way); },
      std::move(rules));
  co_return co_await std::move(chain);
}

asio::awaitable<Result<ProxyResult<Proxy::Tunnel>>> Proxy::https_try(HttpsAttempt& attempt,
                                                                     const tls::TlsWay& way) const {
  // The connection already made serves the first in-process try; a platform try and every
  // retry open their own. An unused first connection closes as the connect ends.
  std::optional<Socket> connection;
  if (way.kind == tls::TlsType::InternalTls)
    connection = std::exchange(attempt.first, std::nullopt);
  if (!connection) {
    auto opened = co_await new_stream(attempt.local, attempt.proxy);
    if (!opened) co_return opened.error();
    connection.emplace(std::move(*opened));
  }
  auto handshake =
      way.kind == tls::TlsType::NativeTls
          ? https_connect_nativetls(std::move(*connection), attempt.target, way.accepting())
          : https_connect_internal_tls(std::move(*connection), attempt.target, way.accepting());
  co_return co_await timed(ms_timeout_, std::move(handshake));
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
