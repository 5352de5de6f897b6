// Whether a server still answers on a channel's socket, so the listener set-up never takes
// the socket of a live instance away. On the service's channel a bare connect is not enough:
// the peer must answer a configuration request as the service does.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>

namespace libtessavar::ipc::ipc_fs {

// True when a server answers on the socket of `postfix`: a connect succeeds and, on
// "_service", a `SyncConfig` request is answered with a `SyncConfig` carrying both records.
// Each step waits IPC_PROBE_TIMEOUT_MS (transport/connect.h) at most, so a hung listener does not
// hold the start-up for long. Never fails and logs nothing; the connection is closed at the end.
// Runs on the calling coroutine's executor.
boost::asio::awaitable<bool> probe_existing_listener(std::string postfix);

}  // namespace libtessavar::ipc::ipc_fs
