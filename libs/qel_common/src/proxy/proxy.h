// The configured proxy: its kind (HTTP, HTTPS or SOCKS5) with the proxy's address and optional
// credentials, built from the proxy setting text, and the step time limit that bounds each
// network step taken through it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "libs/qel_common/src/proxy/connect_request.h"
#include "libs/qel_common/src/proxy/proxy_error.h"
#include "libs/qel_common/src/tcp/framed_stream.h"

namespace qel_common::tls {
struct TlsWay;
}  // namespace qel_common::tls

namespace qel_common::proxy {

class ProxyScheme {
 public:
  enum class Kind : uint8_t { Http, Https, Socks5 };

  // `host` is the host text: the host, then ":" and the port when not the default.
  static ProxyScheme web(Kind kind, std::string host) { return ProxyScheme(kind, std::move(host)); }
  static ProxyScheme socks5(tcp::SocketAddress address) { return ProxyScheme(address); }

  Kind kind() const { return kind_; }
  const std::optional<ProxyAuth>& auth() const { return auth_; }
  void set_basic_auth(std::string username, std::string password) {
    auth_ = ProxyAuth{std::move(username), std::move(password)};
  }

  // The name the TLS handshake gives the proxy: the host without its port.
  std::string get_domain() const;
  // The key of the TLS-choice caches: the host text with the scheme's default port added
  // when it holds no ":", or the SOCKS5 address.
  std::string get_host_and_port() const;

  // Looks the host text's host up, with the port after its ":" or else `default_port`.
  // The lookup blocks.
  [[nodiscard]] static ProxyResult<tcp::SocketAddress> resolve_host(std::string_view host,
                                                                    uint16_t default_port);

  const std::string& host() const { return host_; }
  const tcp::SocketAddress& address() const { return address_; }

 private:
  ProxyScheme(Kind kind, std::string host) : kind_(kind), host_(std::move(host)) {}
  explicit ProxyScheme(tcp::SocketAddress address) : kind_(Kind::Socks5), address_(address) {}

  Kind kind_;
  std::string host_;            // Http, Https
  tcp::SocketAddress address_;  // Socks5
  std::optional<ProxyAuth> auth_;
};

class Proxy {
 public:
  // A text that is no URL and has no scheme of its own ("10.0.0.1:1080") is read again as
  // "socks5://" + text; a mistyped URL gives its own error. A SOCKS5 host is looked up
  // now (blocking); HTTP and HTTPS hosts at every `proxy_addrs`.
  [[nodiscard]] static ProxyResult<Proxy> create(std::string_view text, uint64_t ms_timeout);

  ProxyScheme& scheme() { return scheme_; }
  const ProxyScheme& scheme() const { return scheme_; }
  uint64_t ms_timeout() const { return ms_timeout_; }

  // The proxy's socket address. Blocks on the lookup of an HTTP or HTTPS host.
  [[nodiscard]] ProxyResult<tcp::SocketAddress> proxy_addrs() const;

  // A TCP connection from `local` to the proxy, made within the time limit, with TCP_NODELAY
  // on where the system allows it.
  [[nodiscard]] boost::asio::awaitable<Result<boost::asio::ip::tcp::socket>> new_stream(
      tcp::SocketAddress local, tcp::SocketAddress proxy) const;

  // A framed stream to `target` ("host:port", "1.2.3.4:port" or "[v6]:port") through the
  // proxy, from `local` or else the unspecified address of the proxy's family. Each network
  // step has the whole time limit. The stream records the local address of the first
  // connection made to the proxy, has no send limit and no key.
  [[nodiscard]] boost::asio::awaitable<Result<tcp::FramedStream>> connect(
      std::string target, std::optional<tcp::SocketAddress> local) &&;

 private:
  using Socket = boost::asio::ip::tcp::socket;
  // An open tunnel to the target, ready for framing, with the bytes the proxy sent after its
  // answer, which are read first.
  struct Tunnel {
    std::unique_ptr<tcp::Transport> transport;
    std::vector<uint8_t> already_read;
  };
  // What every try of an HTTPS-proxy connect shares.
  struct HttpsAttempt {
    tcp::SocketAddress local;
    tcp::SocketAddress proxy;
    HandshakeTarget target;
    std::optional<Socket> first;  // the connection already made, until a try takes it
  };

  // Chooses the TLS stack from the TLS-choice caches and runs the TLS fallback chain;
  // `first` is the connection already made.
  boost::asio::awaitable<Result<Tunnel>> https_connect(Socket first, tcp::SocketAddress local,
                                                       tcp::SocketAddress proxy,
                                                       HandshakeTarget target) const;
  // One try of the chain, on the first connection or a new one, within the time limit: a
  // `ProxyError` goes through the fallbacks, an outer error (the time-out) ends the connect.
  boost::asio::awaitable<Result<ProxyResult<Tunnel>>> https_try(HttpsAttempt& attempt,
                                                                const tls::TlsWay& way) const;
  // The TLS handshake, then the CONNECT exchange inside it.
  boost::asio::awaitable<ProxyResult<Tunnel>> https_connect_internal_tls(Socket socket,
                                                                         HandshakeTarget target,
                                                                         bool accept_invalid) const;
  boost::asio::awaitable<ProxyResult<Tunnel>> https_connect_nativetls(Socket socket,
                                                                      HandshakeTarget target,
                                                                      bool accept_invalid) const;

  Proxy(ProxyScheme scheme, uint64_t ms_timeout)
      : scheme_(std::move(scheme)), ms_timeout_(ms_timeout) {}

  ProxyScheme scheme_;
  uint64_t ms_timeout_;
};

}  // namespace qel_common::proxy
