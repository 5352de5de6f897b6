// The task that serves one accepted connection of the IPC server: it reads the peer's
// messages one at a time and hands each to the dispatcher, awaiting it before the next read.
// On the service's channel "_service" only a configuration sync gets through; any other
// message, and a frame that holds no message, ends the connection.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <string>

#include "src/ipc/messages/data.h"
#include "src/ipc/transport/connection.h"

namespace libtessavar::ipc {

// Handles one message on the connection it came on (the server passes `handle`).
using Dispatcher = std::function<boost::asio::awaitable<void>(Connection&, Data)>;

// Runs on the connection's executor until the peer closes, a read fails or "_service" refuses
// a message; the connection closes when it ends. Owns the connection and its postfix copy.
boost::asio::awaitable<void> serve_connection(Connection conn, std::string postfix,
                                              Dispatcher dispatch);

}  // namespace libtessavar::ipc
