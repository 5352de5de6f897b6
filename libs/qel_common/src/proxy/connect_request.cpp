/*
 * Turns a target into the text of a CONNECT request: `get_domain_and_port` gives the host and
 * port, and `make_request` writes that pair into both the request line and the Host header.
 */
#include "libs/qel_common/src/proxy/connect_request.h"

#include <fmt/format.h>

#include "libs/qel_common/src/base64.h"

namespace qel_common::proxy {

std::pair<std::string, uint16_t> get_domain_and_port(const HandshakeTarget& target) {
  if (const auto* named = std::get_if<HostTarget>(&target)) return {named->host, named->port};
  const auto& address = std::get<tcp::SocketAddress>(target);
  const std::string ip = address.address().to_string();
  // The brackets keep the address's own colons apart from the one before the port: 2001:db8::1
  // with 443 ends up as [2001:db8::1]:443.
  if (address.address().is_v6()) return {fmt::format("[{}]", ip), address.port()};
  return {ip, address.port()};
}

std::string make_request(const std::string& host, uint16_t port,
                         const std::optional<ProxyAuth>& auth) {
  std::string request = fmt::format("CONNECT {0}:{1} HTTP/1.1\r\nHost: {0}:{1}\r\n", host, port);
  if (auth) {
    const std::string credentials = fmt::format("{}:{}", auth->username, auth->password);
    request += fmt::format(
        "Proxy-Authorization: Basic {}\r\n",
        base64::encode({reinterpret_cast<const uint8_t*>(credentials.data()), credentials.size()}));
  }
  return request + "\r\n";
}

std::string append_default_port(const std::string& host, uint16_t port) {
  if (host.find(':') != std::string::npos) return host;
  return fmt::format("{}:{}", host, port);
}

}  // namespace qel_common::proxy
