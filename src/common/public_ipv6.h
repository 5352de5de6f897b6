// The IPv6 test: at most once a minute, find out whether this machine has a public IPv6
// address, first from the local address towards the first STUN server, then from three STUN
// servers raced against each other, and keep the address found last in STUN_IPV6_RESULT.
// Started with the NAT-type test; runs on a detached thread of its own.
#pragma once

#include <array>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "libs/hostos/monotonic_clock.h"
#include "libs/qel_common/src/error.h"
#include "libs/qel_common/src/process_wide.h"
#include "src/common/stun_client.h"

namespace libtessavar::common {

using UdpAddress = boost::asio::ip::udp::endpoint;

// The STUN servers, host:port texts: built-in, replaceable (tests point them at loopback).
extern qel_common::ProcessWide<std::array<std::string, 3>> STUNS_V6;
// The STUN client's retransmission step and overall limit for these queries.
extern qel_common::ProcessWide<StunTiming> STUN_TIMING;

struct Ipv6Record {
  // The public address found last: the local one with its port, or a STUN one with port 0.
  std::optional<UdpAddress> stun_ipv6_result;
  // When the last test that passed the throttle began.
  std::optional<hostos::MonotonicClock::time_point> ipv6_test_last_run;
};
extern qel_common::ProcessWide<Ipv6Record> IPV6_RECORD;

// Whether an address lies in the global unicast range 2000::/3.
bool is_global_unicast(const UdpAddress& address);

// The local address of a UDP socket connected (nothing sent) to the first STUN server.
boost::asio::awaitable<qel_common::Result<UdpAddress>> test_bind_ipv6();

// One query: the server's IPv6 answer for us, with the server text; an IPv4 answer is an error.
boost::asio::awaitable<qel_common::Result<std::pair<UdpAddress, std::string>>> stun_ipv6_test(
    std::string server);

// The throttled test on the caller's event loop; returns when the STUN race has ended, or at
// once when the last run began less than 60 s ago (or the clock reads earlier than it).
boost::asio::awaitable<void> test_ipv6();

// Starts the test on a detached thread with its own event loop.
void test_ipv6_sync();

}  // namespace libtessavar::common
