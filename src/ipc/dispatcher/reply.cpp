/*
 * Both functions await one send on the connection and hand its result, with the caller's position,
 * to a shared logger that drops the error, so the awaiting coroutine learns nothing of a failure
 * and carries on.
 */
#include "src/ipc/dispatcher/reply.h"

#include "libs/qel_common/src/log/log.h"
#include "src/ipc/value_text.h"

namespace libtessavar::ipc {

namespace {

void log_failed_send(const qel_common::Result<void>& sent, boost::source_location at) {
  if (!sent) {
    QEL_DEBUG("libtessavar::ipc", "{}, libtessavar::ipc:src/ipc:{}:{}", error_debug(sent.error()),
              at.line(), at.column());
  }
}

}  // namespace

boost::asio::awaitable<void> reply(Connection& conn, const Data& message,
                                   boost::source_location at) {
  log_failed_send(co_await conn.send(message), at);
}

boost::asio::awaitable<void> reply_encoded(Connection& conn, std::string_view text,
                                           boost::source_location at) {
  log_failed_send(co_await conn.send_encoded(text), at);
}

}  // namespace libtessavar::ipc
