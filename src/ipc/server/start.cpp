/*
 * Joins serve to the real probe and to a handler that wraps each accepted socket in a Connection
 * for serve_connection.
 */
#include "src/ipc/server/start.h"

#include <utility>

#include "src/ipc/auth/executable_rule.h"
#include "src/ipc/dispatcher/handle.h"
#include "src/ipc/fs/probe.h"
#include "src/ipc/server/connection_task.h"
#include "src/ipc/server/serve.h"

namespace libtessavar::ipc {

qel_common::Result<void> start(std::string postfix) {
  // Must come before serve, which does not return while the server runs.
  ipc_auth::keep_current_exe_canonical_path();
  return serve(std::move(postfix), ipc_fs::probe_existing_listener,
               [](LocalSocket socket, std::string own_postfix) {
                 return serve_connection(Connection(std::move(socket)), std::move(own_postfix),
                                         handle);
               });
}

}  // namespace libtessavar::ipc
