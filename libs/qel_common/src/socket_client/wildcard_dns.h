// Finds an IPv6 address of a server known by its IPv4 address, through a public wildcard-DNS
// service that answers a name made of the IPv4 address and its domain with the addresses of
// that server.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/tcp/new_socket.h"

namespace qel_common::socket_client {

// The service's domain, fixed by the build.
extern const char WILDCARD_DNS_DOMAIN[];

// Looks up "<ip>.WILDCARD_DNS_DOMAIN" off the event loop's thread and gives the answer's first
// IPv6 address with `address`'s port; "Failed to get ipv6 from <domain>" when it holds none.
[[nodiscard]] boost::asio::awaitable<Result<tcp::SocketAddress>> query_wildcard_dns_ipv6(
    tcp::SocketAddress address);

}  // namespace qel_common::socket_client
