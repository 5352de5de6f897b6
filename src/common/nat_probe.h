// One NAT probe attempt: two connections from the same local address and port, to the
// rendezvous server's port and the port below it, each asking which source port the server
// sees. The same port twice means ASYMMETRIC, two ports SYMMETRIC. On the way it keeps the
// local IP address and any configuration update the server sends.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>

#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/process_wide.h"

namespace libtessavar::common {

// The connect limit and the limit of each read of an answer (RENDEZVOUS_TIMEOUT_MS); shorter in
// tests.
extern qel_common::ProcessWide<uint64_t> NAT_PROBE_TIMEOUT_MS;

// True when it stored a NAT type; false when a probe got no usable answer (none in time, or a
// port of 0 or below); the error of a connect or send that failed. Runs on the caller's loop.
[[nodiscard]] boost::asio::awaitable<qel_common::Result<bool>> test_nat_type_();

// `test_nat_type_` on an event loop of its own: the attempt the NAT-test thread makes.
qel_common::Result<bool> nat_probe_attempt();

}  // namespace libtessavar::common
