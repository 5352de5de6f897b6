// The server an outgoing connect goes to, as a caller names it: a socket address, or a text
// "host:port" (an IPv6 host in brackets), and its resolution into the addresses to try.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/tcp/new_socket.h"

namespace qel_common::tcp {

using Target = std::variant<SocketAddress, std::string>;

// The target's text, as passed in (a socket address in its usual form, "[::1]:80" for IPv6).
std::string target_text(const Target& target);

// The addresses to try, in the resolver's order. A socket address, or a text holding an IP
// literal, needs no lookup; a host name is looked up off the event loop's thread. A text
// without ":" gives "invalid socket address", a port that `parse_port_decimal_u16` does not
// read "invalid port value".
[[nodiscard]] boost::asio::awaitable<Result<std::vector<SocketAddress>>> resolve_target(
    const Target& target);

}  // namespace qel_common::tcp
