// The socket type of the local channel and the client side of opening one: a Unix-domain
// stream socket connected to a socket path within a time limit, on the calling task's event
// loop. `connect_with_path` wraps what this gives into a connection.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <cstdint>
#include <string_view>

#include "libs/qel_common/src/error.h"

namespace libtessavar::ipc {

using LocalSocket = boost::asio::local::stream_protocol::socket;

inline constexpr char PATH_HAS_NUL_TEXT[] = "paths must not contain interior null bytes";
inline constexpr char PATH_TOO_LONG_TEXT[] = "path must be shorter than SUN_LEN";
// The socket address holds 104 bytes where the product runs, the terminating NUL included;
// Linux has room for 108, but a path must work the same everywhere.
inline constexpr size_t SOCKET_PATH_ROOM = 104;

// Connects to `path` before `ms` milliseconds have passed (a limit too large for the clock
// means 30 years). A missing socket file, a socket nobody listens on and every other refusal
// fail at once with the system's error; a listener whose backlog is full is tried again until
// the limit, since a busy service must not look like a dead one. Running out of time gives
// "deadline has elapsed". Nothing is left open on failure or when the task is cancelled.
[[nodiscard]] boost::asio::awaitable<qel_common::Result<LocalSocket>> connect_local_socket(
    uint64_t ms, std::string_view path);

}  // namespace libtessavar::ipc
