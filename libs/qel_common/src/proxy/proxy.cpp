#include "libs/qel_common/src/proxy/proxy.h"

#include <fmt/format.h>

#include "libs/hostos/name_resolver.h"
#include "libs/qel_common/src/host_port_rules.h"
#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/proxy/proxy_url.h"

namespace qel_common::proxy {
namespace {

constexpr std::string_view kTarget = "qel_common::proxy";
constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;
constexpr uint16_t kSocks5Port = 1080;

// Splits "host:port" (or "[v6]:port") into the host and its port text.
std::pair<std::string_view, std::string_view> split_host_text(std::string_view text) {
  size_t colon = text.find(':');
  if (text.starts_with('[')) {
    const size_t bracket = text.find(']');
    if (bracket != std::string_view::npos) {
      colon = text.find(':', bracket);
      if (colon == std::string_view::npos) return {text, {}};
    }
  }
  if (colon == std::string_view::npos) return {text, {}};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

ProxyResult<tcp::SocketAddress> lookup(std::string_view host, uint16_t port,
                                       ProxyError empty_answer) {
  auto found = hostos::name_resolver().resolve(host, port);
  if (!found) return ProxyError::io(Error::from_os(found.error()));
  if (found->empty()) return empty_answer;
  return found->front();
}

// Only a bare "host:port" is read again as a SOCKS5 proxy: a mistyped URL would otherwise
// become one at the host named like its scheme, and its own error would be lost.
ProxyResult<ProxyUrl> parse_setting(std::string_view text) {
  auto url = into_url(text);
  if (url || url.error().kind() != ProxyError::Kind::UrlParseScheme || has_own_scheme(text))
    return url;
  return into_url("socks5://" + std::string(text));
}

}  // namespace

std::string ProxyScheme::get_domain() const {
  if (kind_ == Kind::Socks5) return address_.address().to_string();
  return std::string(strip_ipv6_brackets(split_host_text(host_).first));
}

std::string ProxyScheme::get_host_and_port() const {
  switch (kind_) {
    case Kind::Http:
      return append_default_port(host_, kHttpPort);
    case Kind::Https:
      return append_default_port(host_, kHttpsPort);
    case Kind::Socks5:
      break;
  }
  const auto& ip = address_.address();
  return ip.is_v6() ? fmt::format("[{}]:{}", ip.to_string(), address_.port())
                    : fmt::format("{}:{}", ip.to_string(), address_.port());
}

ProxyResult<tcp::SocketAddress> ProxyScheme::resolve_host(std::string_view host,
                                                          uint16_t default_port) {
  const auto [name, port_text] = split_host_text(host);
  const uint16_t port = parse_port_decimal_u16_plus(port_text).value_or(default_port);
  return lookup(
      strip_ipv6_brackets(name), port,
      ProxyError::with_text(ProxyError::Kind::AddressResolutionFailed, std::string(host)));
}

ProxyResult<Proxy> Proxy::create(std::string_view text, uint64_t ms_timeout) {
  auto url = parse_setting(text);
  if (!url) return url.error();
  std::optional<ProxyScheme> scheme;
  const std::string host_text = url->port ? fmt::format("{}:{}", url->host, *url->port) : url->host;
  if (url->scheme == "http") {
    scheme = ProxyScheme::web(ProxyScheme::Kind::Http, host_text);
  } else if (url->scheme == "https") {
    scheme = ProxyScheme::web(ProxyScheme::Kind::Https, host_text);
  } else if (url->scheme == "socks5") {
    auto address = lookup(strip_ipv6_brackets(url->host), url->port.value_or(kSocks5Port),
                          ProxyError::with_text(ProxyError::Kind::UrlParseScheme, "empty host"));
    if (!address) return address.error();
    scheme = ProxyScheme::socks5(*address);
  } else {
    return ProxyError::with_text(ProxyError::Kind::UrlBadScheme, url->scheme);
  }
  if (url->password) scheme->set_basic_auth(url->username, *url->password);
  return Proxy(std::move(*scheme), ms_timeout);
}

ProxyResult<tcp::SocketAddress> Proxy::proxy_addrs() const {
  QEL_TRACE(kTarget, "Resolving socket address");
  switch (scheme_.kind()) {
    case ProxyScheme::Kind::Http:
      return ProxyScheme::resolve_host(scheme_.host(), kHttpPort);
    case ProxyScheme::Kind::Https:
      return ProxyScheme::resolve_host(scheme_.host(), kHttpsPort);
    case ProxyScheme::Kind::Socks5:
      break;
  }
  return scheme_.address();
}

}  // namespace qel_common::proxy
