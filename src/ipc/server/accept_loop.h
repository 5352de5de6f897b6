// The IPC server's accept loop: every connection on the listener is accepted, checked when
// the channel is protected (src/ipc/auth/peer_checks.h) and handed to a task of its own. It never
// ends: an accept failure is logged and accepting goes on, after a pause when the process or
// the system is out of descriptors or memory.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <chrono>
#include <functional>
#include <string>

#include "src/ipc/server/listener.h"

namespace libtessavar::ipc {

// Long enough that a loop short of descriptors neither spins nor floods the log, short enough
// that service resumes soon after descriptors are freed.
inline constexpr std::chrono::milliseconds ACCEPT_RESOURCE_BACKOFF{100};

// Serves one accepted connection of channel `postfix` until it ends. It owns the socket and
// its own copy of the postfix; it runs on the accept loop's executor, which does not wait for
// it. An exception escaping it is a bug and ends the event loop.
using ConnectionHandler = std::function<boost::asio::awaitable<void>(
    boost::asio::local::stream_protocol::socket socket, std::string postfix)>;

// Runs on the listener's executor (single-threaded) for the life of the process.
boost::asio::awaitable<void> accept_loop(Listener listener, std::string postfix,
                                         ConnectionHandler handler);

}  // namespace libtessavar::ipc
