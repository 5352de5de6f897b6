#include "src/common/rendezvous_latency.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <thread>
#include <utility>

#include "libs/hostos/monotonic_clock.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/socket_client/connect.h"
#include "src/common/next_rendezvous_message.h"
#include "src/common/own_event_loop.h"
#include "src/common/server_address.h"

namespace libtessavar::common {
namespace {

namespace asio = boost::asio;
using qel_common::config::Config;

// Microseconds from `start` to now; 0 when the clock reads earlier than `start`.
int64_t microseconds_since(hostos::MonotonicClock::time_point start) {
  const auto elapsed = hostos::monotonic_clock().now() - start;
  if (elapsed.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

// Measures one candidate into `server` (which must outlive the task) and reports it; a failed
// connect is only its -1.
asio::awaitable<void> measure(ServerLatency& server, uint64_t ms) {
  const auto start = hostos::monotonic_clock().now();
  std::string target = check_port(server.host);
  auto stream = co_await qel_common::socket_client::connect_tcp(std::move(target), ms);
  if (stream) {
    // Only the connect is timed: the connection is closed at once.
    { auto closed = std::move(*stream); }
    server.latency = microseconds_since(start);
  }
  Config::update_latency(server.host, server.latency);
}

}  // namespace

asio::awaitable<std::vector<ServerLatency>> test_rendezvous_server_(uint64_t ms) {
  const std::vector<std::string> hosts = Config::get_rendezvous_servers();
  std::vector<ServerLatency> measured;
  if (hosts.size() < 2) co_return measured;
  for (const std::string& host : hosts) measured.push_back({host, -1});

  const auto executor = co_await asio::this_coro::executor;
  using Task = decltype(asio::co_spawn(executor, measure(measured[0], ms), asio::deferred));
  std::vector<Task> tasks;
  for (ServerLatency& server : measured) {
    tasks.push_back(asio::co_spawn(executor, measure(server, ms), asio::deferred));
  }
  // All at once; the group ends once every task has.
  auto group = asio::experimental::make_parallel_group(std::move(tasks));
  co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  Config::reset_online();
  co_return measured;
}

void test_rendezvous_server() {
  std::thread([] { run_on_own_loop(test_rendezvous_server_()); }).detach();
}

}  // namespace libtessavar::common
