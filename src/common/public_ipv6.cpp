#include "src/common/public_ipv6.h"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <string_view>
#include <thread>
#include <variant>

#include "libs/hostos/name_resolver.h"
#include "libs/qel_common/src/host_port_rules.h"
#include "libs/qel_common/src/log/log.h"
#include "src/common/own_event_loop.h"

namespace libtessavar::common {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace asio::experimental::awaitable_operators;
using qel_common::Error;
using qel_common::Result;

constexpr const char* TARGET = "libtessavar::common";
constexpr std::chrono::seconds THROTTLE{60};

std::array<std::string, 3> built_in_stun_servers() {
  return {"stun1.pelvaro.example:19302", "stun2.pelvaro.example:3478",
          "stun3.pelvaro.example:3478"};
}

std::string bracketed(const UdpAddress& address) {
  return address.address().is_v6()
             ? fmt::format("[{}]:{}", address.address().to_string(), address.port())
             : fmt::format("{}:{}", address.address().to_string(), address.port());
}

// The first IPv6 address of a host:port text, through the system's name resolution.
Result<UdpAddress> resolve_ipv6(std::string_view server) {
  const size_t colon = server.rfind(':');
  const std::string_view host = server.substr(0, colon == std::string_view::npos ? 0 : colon);
  const auto port = colon == std::string_view::npos
                        ? std::nullopt
                        : qel_common::parse_port_decimal_u16(server.substr(colon + 1));
  if (host.empty() || !port) return Error::format("invalid socket address: {}", server);
  auto addresses = hostos::name_resolver().resolve(qel_common::strip_ipv6_brackets(host), *port);
  if (!addresses) return Error::from_os(addresses.error());
  for (const auto& address : *addresses) {
    if (address.address().is_v6()) return UdpAddress(address.address(), address.port());
  }
  return Error::format("Failed to resolve STUN ipv6 server address: {}", server);
}

// A UDP socket on the IPv6 unspecified address, connected to the server of a host:port text.
// The socket comes first: a machine without IPv6 fails there, before any name is looked up.
Result<udp::socket> connected_socket(asio::any_io_executor executor, std::string_view server) {
  udp::socket socket(executor);
  boost::system::error_code error;
  // Port 0 lets the system choose a free port.
  if (socket.open(udp::v6(), error) || socket.bind(UdpAddress(udp::v6(), 0), error)) {
    return Error::from_os(error);
  }
  const auto address = resolve_ipv6(server);
  if (!address) return address.error();
  // Connecting a UDP socket sends nothing; it fixes the peer and makes the system choose a local
  // address for the route to it.
  if (socket.connect(*address, error)) return Error::from_os(error);
  return socket;
}

using StunAnswer = Result<std::pair<UdpAddress, std::string>>;

// One runner of the race: a success ends the race; a failure ends it only when it is the last
// of the three, so that the race gives the error of the query that failed last.
asio::awaitable<StunAnswer> race_runner(std::string server, std::shared_ptr<int> failures) {
  StunAnswer answer = co_await stun_ipv6_test(std::move(server));
  // A success returns without being counted. The first two failures bring the counter to 1 and 2
  // and go on to wait; the third reaches 3 and returns its error. The runners share one
  // single-threaded loop, so a plain int is enough.
  if (answer || ++*failures == 3) co_return answer;
  // Returning a failure here would win the race and cancel queries that may still succeed. The
  // runner waits on a timer that does not expire in practice, until the race cancels it.
  asio::steady_timer never(co_await asio::this_coro::executor,
                           asio::steady_timer::time_point::max());
  co_await never.async_wait(asio::as_tuple(asio::use_awaitable));
  co_return answer;
}

asio::awaitable<void> stun_race() {
  const auto servers = STUNS_V6.get();
  auto failures = std::make_shared<int>(0);
  // The first runner to end ends the race; the others are cancelled with their queries.
  auto outcome = co_await (race_runner(servers[0], failures) || race_runner(servers[1], failures) ||
                           race_runner(servers[2], failures));
  // The three alternatives have the same type, so one generic lambda takes the winner's answer
  // whichever runner it was.
  StunAnswer answer = std::visit([](auto& one) { return std::move(one); }, outcome);
  if (!answer) {
    QEL_ERROR(TARGET, "Failed to get public IPv6 address: {}", answer.error());
    co_return;
  }
  UdpAddress address = answer->first;
  // The mapped port belonged to the query's socket, which is already closed, so only the address
  // is worth keeping.
  address.port(0);
  IPV6_RECORD.write([&](Ipv6Record& record) { record.stun_ipv6_result = address; });
  QEL_DEBUG(TARGET, "Found public IPv6 address via STUN server {}: {}", answer->second,
            bracketed(address));
}

}  // namespace

qel_common::ProcessWide<std::array<std::string, 3>> STUNS_V6(built_in_stun_servers);
qel_common::ProcessWide<StunTiming> STUN_TIMING;
qel_common::ProcessWide<Ipv6Record> IPV6_RECORD;

bool is_global_unicast(const UdpAddress& address) {
  // Tests for the leading bits 001, the block 2000::/3. A first byte of 0x20 gives 0x20 and
  // passes; link-local fe80:: gives 0xFE & 0xE0 = 0xE0 and does not.
  return address.address().is_v6() && (address.address().to_v6().to_bytes()[0] & 0xE0) == 0x20;
}

asio::awaitable<Result<UdpAddress>> test_bind_ipv6() {
  // No packet is exchanged here: the connected socket's local endpoint already tells which source
  // address the system would use.
  auto socket = connected_socket(co_await asio::this_coro::executor, STUNS_V6.get()[0]);
  if (!socket) co_return socket.error();
  boost::system::error_code error;
  const UdpAddress local = socket->local_endpoint(error);
  if (error) co_return Error::from_os(error);
  co_return local;
}

asio::awaitable<StunAnswer> stun_ipv6_test(std::string server) {
  auto socket = connected_socket(co_await asio::this_coro::executor, server);
  if (!socket) co_return socket.error();
  auto mapped = co_await stun_binding(*socket, STUN_TIMING.get());
  if (!mapped) co_return mapped.error();
  if (!mapped->address().is_v6()) {
    co_return Error::format("STUN server returned non-IPv6 address: {}", bracketed(*mapped));
  }
  co_return std::pair(*mapped, std::move(server));
}

asio::awaitable<void> test_ipv6() {
  const auto now = hostos::monotonic_clock().now();
  // A run 59 seconds after the last is skipped, and one after exactly 60 goes ahead. A time before
  // the stored one counts as throttled too.
  const bool throttled = IPV6_RECORD.read([&](const Ipv6Record& record) {
    return record.ipv6_test_last_run &&
           (now < *record.ipv6_test_last_run || now - *record.ipv6_test_last_run < THROTTLE);
  });
  if (throttled) co_return;
  // Recorded before the work starts, so a run that fails is throttled like one that succeeds.
  IPV6_RECORD.write([&](Ipv6Record& record) { record.ipv6_test_last_run = now; });

  const auto local = co_await test_bind_ipv6();
  if (!local) {
    QEL_WARN(TARGET, "Failed to bind IPv6 socket: {}", local.error());
  } else if (is_global_unicast(*local)) {
    IPV6_RECORD.write([&](Ipv6Record& record) { record.stun_ipv6_result = *local; });
    QEL_DEBUG(TARGET, "Found public IPv6 address locally: {}", bracketed(*local));
  }
  // Runs even when a local address was found; if it fails, that address stays in the record.
  co_await stun_race();
}

void test_ipv6_sync() {
  // `run_on_own_loop` blocks until the test has ended, hence the separate thread.
  std::thread([] { run_on_own_loop(test_ipv6()); }).detach();
}

}  // namespace libtessavar::common
