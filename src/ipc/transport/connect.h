// The client side of the local channel: a connection to the socket of a channel postfix, or
// to a socket path, opened within a time limit. The service's stale-socket probe and the
// dispatcher's proxy query use it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string_view>

#include "libs/qel_common/src/error.h"
#include "src/ipc/transport/connection.h"

namespace libtessavar::ipc {

// How long a client of the local channel waits for the connect and for an answer when it only
// asks whether someone serves (the stale-socket probe, the proxy query): a server that takes
// longer counts as absent.
inline constexpr uint64_t IPC_PROBE_TIMEOUT_MS = 1000;

// Connects to `path` within `ms` milliseconds, with the errors of `connect_local_socket`,
// and gives a fresh connection: empty buffers, its codec awaiting a header.
[[nodiscard]] boost::asio::awaitable<qel_common::Result<Connection>> connect_with_path(
    uint64_t ms, std::string_view path);

// Connects to the socket of the channel `postfix` (`Config::ipc_path`).
[[nodiscard]] boost::asio::awaitable<qel_common::Result<Connection>> connect(
    uint64_t ms, std::string_view postfix);

}  // namespace libtessavar::ipc
