/*
 * Reads one connection's messages in order and passes on those its channel allows. Each read has
 * three outcomes: a failure ends the task, an empty result is a frame without a message, and a
 * message goes to the channel check. The connection is owned by this coroutine, so returning
 * closes it.
 */
#include "src/ipc/server/connection_task.h"

#include <utility>
#include <variant>

#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/log/log.h"
#include "src/ipc/value_text.h"

namespace libtessavar::ipc {

boost::asio::awaitable<void> serve_connection(Connection conn, std::string postfix,
                                              Dispatcher dispatch) {
  constexpr std::string_view TARGET = "libtessavar::ipc";
  const bool is_service = postfix == qel_common::config::SERVICE_IPC_POSTFIX;
  for (;;) {
    auto next = co_await conn.next();
    if (!next) {
      QEL_TRACE(TARGET, "ipc '{}' connection closed: {}", postfix, next.error());
      co_return;
    }
    if (!*next) {
      // Only a well-behaved peer stays on the service's channel; elsewhere a bad frame is
      // merely skipped.
      if (is_service) co_return;
      continue;
    }
    Data message = std::move(**next);
    if (is_service && !std::holds_alternative<data::SyncConfig>(message)) {
      QEL_WARN(TARGET,
               "Rejected non-sync data on protected _service IPC channel: postfix={}, "
               "data_kind=Discriminant({}), peer_uid={}",
               postfix, message.index(), debug_form(conn.peer_uid()));
      co_return;
    }
    // The dispatcher borrows conn from this frame; awaiting it keeps the reference valid and the
    // messages in order.
    co_await dispatch(conn, std::move(message));
  }
}

}  // namespace libtessavar::ipc
