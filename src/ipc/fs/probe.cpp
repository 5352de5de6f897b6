/*
 * Runs as one chain of awaits over one connection, where the first step to fail ends it with
 * false; the connection is a local, so every return destroys it.
 */
#include "src/ipc/fs/probe.h"

#include <optional>
#include <variant>

#include "libs/qel_common/src/config/locations.h"
#include "src/ipc/messages/data.h"
#include "src/ipc/transport/connect.h"

namespace libtessavar::ipc::ipc_fs {

boost::asio::awaitable<bool> probe_existing_listener(std::string postfix) {
  auto conn = co_await connect(IPC_PROBE_TIMEOUT_MS, postfix);
  if (!conn) co_return false;
  if (postfix != qel_common::config::SERVICE_IPC_POSTFIX) co_return true;

  if (!co_await conn->send(Data(data::SyncConfig{}))) co_return false;
  auto reply = co_await conn->next_timeout(IPC_PROBE_TIMEOUT_MS);
  // Both layers must hold a value before `**reply` can reach the message.
  if (!reply || !*reply) co_return false;
  const auto* sync = std::get_if<data::SyncConfig>(&**reply);
  co_return sync != nullptr && sync->value.has_value();
}

}  // namespace libtessavar::ipc::ipc_fs
