// A STUN client (RFC 5389) for one Binding request over a UDP socket already connected to the
// server: the IPv6 test asks public STUN servers which address its packets come from. The
// request goes out again, with the same transaction id, at every retransmission step until an
// answer or the overall limit.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <chrono>

#include "libs/qel_common/src/error.h"

namespace libtessavar::common {

struct StunTiming {
  std::chrono::milliseconds retransmit_every{1000};
  std::chrono::milliseconds give_up_after{10000};
};

// The mapped address of the first answer that carries our magic cookie and transaction id
// (XOR-MAPPED-ADDRESS preferred, MAPPED-ADDRESS accepted); other datagrams are ignored. Fails
// on an error answer, an answer without an address, a socket error or the overall limit.
boost::asio::awaitable<qel_common::Result<boost::asio::ip::udp::endpoint>> stun_binding(
    boost::asio::ip::udp::socket& socket, StunTiming timing = {});

}  // namespace libtessavar::common
