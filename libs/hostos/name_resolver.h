// Name resolution: a host name and a port to the socket addresses the system's resolver gives,
// in its order. Blocking; callers on an event loop run it off the loop's thread where they
// must not block it. Replaceable so tests give names their addresses without a resolver.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "libs/hostos/result.h"
#include "libs/hostos/service_slot.h"

namespace hostos {

using SocketAddress = boost::asio::ip::tcp::endpoint;

class NameResolver {
 public:
  virtual ~NameResolver() = default;
  static std::unique_ptr<NameResolver> create();

  // A literal IPv4 or IPv6 address resolves to itself. An answer without any address is an
  // error, never an empty list.
  [[nodiscard]] virtual Result<std::vector<SocketAddress>> resolve(std::string_view host,
                                                                   std::uint16_t port) = 0;
};

inline NameResolver& name_resolver() { return ServiceSlot<NameResolver>::get(); }

// The category of the resolver's own failures (the getaddrinfo codes); its messages are the
// system's texts for them.
const std::error_category& resolver_category();

}  // namespace hostos
