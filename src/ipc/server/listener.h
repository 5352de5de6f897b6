// The listening socket of one IPC channel, set up safely in a folder under /tmp that other
// users can reach: folder checks, detection of a live server through a probe, removal of a
// stale socket, bind, socket mode and pid file. The IPC server calls new_listener once on
// its event loop before it accepts anything.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <functional>
#include <string>

#include "libs/qel_common/src/error.h"

namespace libtessavar::ipc {

inline constexpr int IPC_LISTEN_BACKLOG = 1024;

using Listener = boost::asio::local::stream_protocol::acceptor;

// Gives true when a server answers on the channel's socket; never fails.
using ListenerProbe = std::function<boost::asio::awaitable<bool>(std::string postfix)>;

// Sets up the listener of channel `postfix` on the calling coroutine's executor. Suspends only
// inside `probe`. A folder or stale-socket failure gives an error with its message; a bind,
// listen or socket-mode failure gives the OS error (after an error line). A pid file that
// cannot be written is only logged.
boost::asio::awaitable<qel_common::Result<Listener>> new_listener(std::string postfix,
                                                                  ListenerProbe probe);

}  // namespace libtessavar::ipc
