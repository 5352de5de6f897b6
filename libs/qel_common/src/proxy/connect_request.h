// The HTTP CONNECT request an HTTP or HTTPS proxy is sent to open a tunnel to the target:
// the target's host and port text, and the request's exact bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "libs/qel_common/src/tcp/new_socket.h"

namespace qel_common::proxy {

struct ProxyAuth {
  std::string username;
  std::string password;  // never logged or put into an error text
};

// The server reached through the proxy: a socket address, or a host name with its port.
struct HostTarget {
  std::string host;
  uint16_t port = 0;
};
using HandshakeTarget = std::variant<tcp::SocketAddress, HostTarget>;

// A host-name target's name as passed in; a socket address's IP in text form ("[...]" for
// IPv6). The port is the target's.
std::pair<std::string, uint16_t> get_domain_and_port(const HandshakeTarget& target);

// "CONNECT host:port HTTP/1.1", "Host: host:port", with credentials
// "Proxy-Authorization: Basic " + base64("user:password"), then the empty line; every line
// ends with CR LF, and no other header is sent.
std::string make_request(const std::string& host, uint16_t port,
                         const std::optional<ProxyAuth>& auth);

// The host text unchanged when it holds ":" anywhere, else the host, ":" and `port`.
std::string append_default_port(const std::string& host, uint16_t port);

}  // namespace qel_common::proxy
