// Texts made of a host, a colon and a port: the split the WebSocket endpoint rule and the NAT
// probes use, and the port shift built on it. Plain text work: no name lookup, and the host
// part is not examined.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel_common::socket_client {

struct HostPort {
  std::string host;  // an IPv6 host keeps its brackets
  int32_t port = 0;  // at least 1; not limited to 16 bits

  friend bool operator==(const HostPort&, const HostPort&) = default;
};

// "host:port", or "[ipv6]:port" when the text matches `is_ipv6_str`; nothing for a bare IPv6
// address, for a text with no colon or more than one (outside the brackets), and for a port
// that `parse_signed_port_text` does not read (a signed 32-bit number of at least 1).
std::optional<HostPort> split_host_port(std::string_view text);

// The text with its port moved by `delta`, or the text unchanged when it has no host and port.
// Besides what `split_host_port` splits, "[anything without brackets]:port" moves its port, so
// that IPv6 hosts the IPv6-like pattern misses ([::1], [fe80::1%eth0]) still get the port
// below. The sum is taken in 64 bits, so it never wraps.
std::string increase_port(std::string_view text, int32_t delta);

}  // namespace qel_common::socket_client
