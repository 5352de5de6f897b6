// Commands that run the network self-tests and print what they found: ipv6-test (the address
// the IPv6 test stored) and latency-test (the connect time of each rendezvous server).
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "libs/qel_common/src/config/rendezvous.h"
#include "src/common/public_ipv6.h"
#include "src/common/rendezvous_latency.h"
#include "tools/diag/command.h"

namespace diag {
namespace {

namespace asio = boost::asio;
using qel_common::Result;

// The task's result, once it and everything it started have ended.
template <typename T>
T run_to_end(asio::awaitable<T> task) {
  asio::io_context io(1);
  std::optional<T> result;
  asio::co_spawn(io, std::move(task), [&](std::exception_ptr error, T value) {
    if (error) std::rethrow_exception(error);
    result.emplace(std::move(value));
  });
  io.run();
  return std::move(*result);
}

Result<void> ipv6_test(const Command& self, std::span<const std::string> args) {
  if (!args.empty()) return usage_error(self);
  run_to_end([]() -> asio::awaitable<bool> {
    co_await libtessavar::common::test_ipv6();
    co_return true;
  }());
  const auto found = libtessavar::common::IPV6_RECORD.get().stun_ipv6_result;
  std::printf("%s\n", found ? fmt::format("{}", fmt::streamed(*found)).c_str() : "none");
  return {};
}

Result<void> latency_test(const Command&, std::span<const std::string> args) {
  if (!args.empty()) {
    qel_common::config::FALLBACK_RENDEZVOUS_HOSTS.set({args.begin(), args.end()});
  }
  for (const auto& [host, latency] : run_to_end(libtessavar::common::test_rendezvous_server_())) {
    std::printf("%s %lld\n", host.c_str(), static_cast<long long>(latency));
  }
  return {};
}

const CommandRegistration IPV6_TEST({"ipv6-test", "", ipv6_test});
const CommandRegistration LATENCY_TEST({"latency-test", "[HOST]...", latency_test});

}  // namespace
}  // namespace diag
