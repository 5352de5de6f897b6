// Holding back a TCP connection's partial segments while one message goes out in several
// writes (a TLS stream writes one record at a time), so that the message leaves as full
// segments and one tail. Without it, Nagle's algorithm keeps each small write back until the
// peer acknowledges the one before, and a peer that delays its acknowledgements stalls every
// message for tens of milliseconds. Used by the WebSocket stream, which leaves Nagle on.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace qel_common::websocket {

// While `hold` is true, only full segments leave; setting it false sends the rest at once.
// Best effort: a failure (a closed socket) changes nothing and is ignored.
void hold_partial_segments(boost::asio::ip::tcp::socket& socket, bool hold);

}  // namespace qel_common::websocket
