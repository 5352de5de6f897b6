/*
 * Opens client connections in two layers: connect turns a postfix into a path, and
 * connect_with_path wraps the connected socket in a Connection or passes the error on.
 */
#include "src/ipc/transport/connect.h"

#include <string>
#include <utility>

#include "libs/qel_common/src/config/config.h"
#include "src/ipc/transport/local_socket.h"

namespace libtessavar::ipc {

boost::asio::awaitable<qel_common::Result<Connection>> connect_with_path(uint64_t ms,
                                                                         std::string_view path) {
  auto socket = co_await connect_local_socket(ms, path);
  if (!socket) co_return socket.error();
  co_return Connection(std::move(*socket));
}

boost::asio::awaitable<qel_common::Result<Connection>> connect(uint64_t ms,
                                                               std::string_view postfix) {
  // Kept in the coroutine's frame because connect_with_path takes a view, which must stay valid
  // while it is suspended.
  const std::string path = qel_common::config::Config::ipc_path(postfix);
  co_return co_await connect_with_path(ms, path);
}

}  // namespace libtessavar::ipc
