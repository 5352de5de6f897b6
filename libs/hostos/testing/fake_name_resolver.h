// A resolver that knows only the names a test gives it. Install it with
//   hostos::testing::FakeNameResolver names;
//   names.add("rs.example", {"127.0.0.1", "::1"});
// and it serves as hostos::name_resolver() until it goes out of scope. Literal addresses
// resolve to themselves; any other name fails as the system's resolver does for an unknown host.
#pragma once

#include <netdb.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/hostos/name_resolver.h"
#include "libs/hostos/testing/override.h"

namespace hostos::testing {

class FakeNameResolver {
 public:
  FakeNameResolver() : override_(std::make_unique<Table>()) {}

  // `addresses` are literal IPv4 or IPv6 addresses, answered in this order.
  void add(const std::string& host, const std::vector<std::string>& addresses) {
    std::lock_guard lock(table().mu_);
    auto& entry = table().names_[host];
    for (const auto& text : addresses) entry.push_back(boost::asio::ip::make_address(text));
  }
  // How many times a name (not a literal) was looked up.
  int lookups(const std::string& host) {
    std::lock_guard lock(table().mu_);
    return table().lookups_[host];
  }

 private:
  class Table : public NameResolver {
   public:
    Result<std::vector<SocketAddress>> resolve(std::string_view host, std::uint16_t port) override {
      boost::system::error_code not_literal;
      const auto literal = boost::asio::ip::make_address(std::string(host), not_literal);
      if (!not_literal) return std::vector<SocketAddress>{SocketAddress(literal, port)};

      std::lock_guard lock(mu_);
      ++lookups_[std::string(host)];
      const auto found = names_.find(std::string(host));
      if (found == names_.end()) return std::error_code(EAI_NONAME, resolver_category());
      std::vector<SocketAddress> addresses;
      for (const auto& address : found->second) addresses.emplace_back(address, port);
      return addresses;
    }

    std::mutex mu_;
    std::map<std::string, std::vector<boost::asio::ip::address>> names_;  // guarded by mu_
    std::map<std::string, int> lookups_;                                  // guarded by mu_
  };

  Table& table() { return static_cast<Table&>(override_.get()); }

  Override<NameResolver> override_;
};

}  // namespace hostos::testing
