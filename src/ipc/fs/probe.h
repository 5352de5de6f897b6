// Whether a server still answers on a channel's socket, so the listener set-up never takes
// the socket of a live instance away. On the service's channel a bare connect is not enough:
// the peer must answer a configuration request as the service does.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string>

namespace libtessavar::ipc::ipc_fs {

// Bounds the connect and, on "_service", again the wait for the reply: a hung listener must
// not hold the start-up for long.
inline constexpr uint64_t IPC_PROBE_TIMEOUT_MS = 1000;

// True when a server answers on the socket of `postfix`: a connect succeeds and, on
// "_service", a `SyncConfig` request is answered with a `SyncConfig` carrying both records.
// Never fails and logs nothing; the connection is closed at the end. Runs on the calling
// coroutine's executor.
boost::asio::awaitable<bool> probe_existing_listener(std::string postfix);

}  // namespace libtessavar::ipc::ipc_fs
