/*
 * Sets or clears TCP_CORK on the socket's native handle, skipping a closed socket and discarding
 * the result of the system call.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "libs/qel_common/src/websocket/partial_segments.h"

namespace qel_common::websocket {

void hold_partial_segments(boost::asio::ip::tcp::socket& socket, bool hold) {
  if (!socket.is_open()) return;
  const int on = hold ? 1 : 0;
  (void)::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_CORK, &on, sizeof on);
}

}  // namespace qel_common::websocket
