/*
 * Resolves names with the blocking getaddrinfo call and copies its linked list into a vector of
 * endpoints, keeping the list's order. Failures come back as error codes of two categories: errno
 * values in the system category, and getaddrinfo's own codes in the resolver category defined
 * here.
 */
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "libs/hostos/name_resolver.h"

namespace hostos {
namespace {

class ResolverCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "resolver"; }
  std::string message(int code) const override { return gai_strerror(code); }
};

class GetAddrInfoResolver : public NameResolver {
 public:
  Result<std::vector<SocketAddress>> resolve(std::string_view host, std::uint16_t port) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address again for each
    // protocol.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string host_text(host);
    const std::string port_text = std::to_string(port);
    const int rc = getaddrinfo(host_text.c_str(), port_text.c_str(), &hints, &found);
    // EAI_SYSTEM says only that the cause is in errno, so errno is read before another call can
    // change it.
    if (rc == EAI_SYSTEM) return std::error_code(errno, std::system_category());
    if (rc != 0) return std::error_code(rc, resolver_category());

    std::vector<SocketAddress> addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
      if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
      SocketAddress address;
      address.resize(entry->ai_addrlen);
      std::memcpy(address.data(), entry->ai_addr, entry->ai_addrlen);
      addresses.push_back(address);
    }
    freeaddrinfo(found);
    // Skipping other families can leave nothing, and callers are promised an error then.
    if (addresses.empty()) return std::error_code(EAI_NONAME, resolver_category());
    return addresses;
  }
};

}  // namespace

const std::error_category& resolver_category() {
  // Error codes compare their categories by address, so there must be a single instance.
  static const ResolverCategory category;
  return category;
}

std::unique_ptr<NameResolver> NameResolver::create() {
  return std::make_unique<GetAddrInfoResolver>();
}

}  // namespace hostos
