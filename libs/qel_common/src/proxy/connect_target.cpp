#include "libs/qel_common/src/proxy/connect_target.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <optional>
#include <string>

#include "libs/qel_common/src/host_port_rules.h"

namespace qel_common::proxy {
namespace {

// A SOCKS5 domain name carries its length in one byte.
constexpr size_t kMaxHostLength = 255;

// IPv4 "a.b.c.d" or a bracketed IPv6 address: the host part of a socket-address literal.
std::optional<boost::asio::ip::address> read_ip(std::string_view host) {
  boost::system::error_code error;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    const auto v6 =
        boost::asio::ip::make_address_v6(std::string(host.substr(1, host.size() - 2)), error);
    if (error) return std::nullopt;
    return boost::asio::ip::address(v6);
  }
  const auto v4 = boost::asio::ip::make_address_v4(std::string(host), error);
  if (error) return std::nullopt;
  return boost::asio::ip::address(v4);
}

bool unsafe_in_request(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x21 || byte == 0x7f;
}

ProxyError refused(std::string text) {
  return ProxyError::with_text(ProxyError::Kind::TargetParseError, std::move(text));
}

}  // namespace

ProxyResult<HandshakeTarget> parse_target(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return refused("invalid target address: no port");
  const std::string_view host = text.substr(0, colon);
  const auto port = parse_port_decimal_u16(text.substr(colon + 1));
  if (!port) return refused("invalid target address: invalid port");
  if (const auto ip = read_ip(host)) return HandshakeTarget(tcp::SocketAddress(*ip, *port));
  if (host.size() > kMaxHostLength) return refused("invalid target address: host name too long");
  if (std::any_of(host.begin(), host.end(), unsafe_in_request)) {
    return refused("invalid target address: invalid character in host name");
  }
  return HandshakeTarget(HostTarget{std::string(host), *port});
}

}  // namespace qel_common::proxy
