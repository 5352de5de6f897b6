// The rendezvous latency test: connects to every candidate rendezvous server at once and tells
// the configuration store how long each connect took, so that it keeps the fastest server as
// the one to use. The dispatcher starts it on a thread of its own; the diagnostic tool runs it
// and prints what it measured.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "src/common/next_rendezvous_message.h"

namespace libtessavar::common {

struct ServerLatency {
  std::string host;  // as the candidate list has it, without the port `check_port` adds
  int64_t latency;   // microseconds to connect, -1 when the connect failed

  friend bool operator==(const ServerLatency&, const ServerLatency&) = default;
};

// With fewer than two candidates, measures nothing and leaves the latency table alone.
// Otherwise connects to all of them concurrently, each within `ms`, reports
// each one through `Config::update_latency` as its connect ends, and empties the latency table
// once all have ended. Gives the measurements in the candidates' order.
[[nodiscard]] boost::asio::awaitable<std::vector<ServerLatency>> test_rendezvous_server_(
    uint64_t ms = RENDEZVOUS_TIMEOUT_MS);

// Runs `test_rendezvous_server_` on a detached thread with its own event loop; returns at once.
void test_rendezvous_server();

}  // namespace libtessavar::common
