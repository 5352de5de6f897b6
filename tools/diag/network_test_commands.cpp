// Commands that run the network self-tests and print what they found: ipv6-test (the address
// the IPv6 test stored) and latency-test (the connect time of each rendezvous server).
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libs/qel_common/src/config/rendezvous.h"
#include "src/common/own_event_loop.h"
#include "src/common/public_ipv6.h"
#include "src/common/rendezvous_latency.h"
#include "tools/diag/command.h"

namespace diag {
namespace {

using qel_common::Result;

Result<void> ipv6_test(const Command& self, std::span<const std::string> args) {
  if (!args.empty()) return usage_error(self);
  libtessavar::common::run_on_own_loop(libtessavar::common::test_ipv6());
  const auto found = libtessavar::common::IPV6_RECORD.get().stun_ipv6_result;
  std::printf("%s\n", found ? fmt::format("{}", fmt::streamed(*found)).c_str() : "none");
  return {};
}

Result<void> latency_test(const Command&, std::span<const std::string> args) {
  if (!args.empty()) {
    qel_common::config::FALLBACK_RENDEZVOUS_HOSTS.set({args.begin(), args.end()});
  }
  for (const auto& [host, latency] :
       libtessavar::common::run_on_own_loop(libtessavar::common::test_rendezvous_server_())) {
    std::printf("%s %lld\n", host.c_str(), static_cast<long long>(latency));
  }
  return {};
}

const CommandRegistration IPV6_TEST({"ipv6-test", "", ipv6_test});
const CommandRegistration LATENCY_TEST({"latency-test", "[HOST]...", latency_test});

}  // namespace
}  // namespace diag
