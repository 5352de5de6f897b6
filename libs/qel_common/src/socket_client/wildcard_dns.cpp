// The domain comes from the build (CMake cache variable QEL_WILDCARD_DNS_DOMAIN).
#include "libs/qel_common/src/socket_client/wildcard_dns.h"

#include <fmt/format.h>

#include <string>

#include "libs/hostos/name_resolver.h"
#include "libs/qel_common/src/off_loop.h"

namespace qel_common::socket_client {

const char WILDCARD_DNS_DOMAIN[] = QEL_WILDCARD_DNS_DOMAIN;

boost::asio::awaitable<Result<tcp::SocketAddress>> query_wildcard_dns_ipv6(
    tcp::SocketAddress address) {
  const uint16_t port = address.port();
  // The closure owns the name and a copy of the port, so it needs nothing from this coroutine's
  // frame. The port goes into the lookup because the chosen candidate is returned as it comes.
  auto lookup = [name = fmt::format("{}.{}", address.address().to_string(), WILDCARD_DNS_DOMAIN),
                 port] { return hostos::name_resolver().resolve(name, port); };
  auto found = co_await run_off_loop(std::move(lookup));
  if (!found) co_return Error::from_os(found.error());
  // An empty answer and one with IPv4 entries alone both fall through to the error below.
  for (const tcp::SocketAddress& candidate : *found) {
    if (candidate.address().is_v6()) co_return candidate;
  }
  co_return Error::format("Failed to get ipv6 from {}", WILDCARD_DNS_DOMAIN);
}

}  // namespace qel_common::socket_client
