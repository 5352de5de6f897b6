#include "src/ipc/dispatcher/reply.h"

#include "libs/qel_common/src/log/log.h"
#include "src/ipc/value_text.h"

namespace libtessavar::ipc {

boost::asio::awaitable<void> reply(Connection& conn, const Data& message,
                                   boost::source_location at) {
  auto sent = co_await conn.send(message);
  if (!sent) {
    QEL_DEBUG("libtessavar::ipc", "{}, libtessavar::ipc:src/ipc:{}:{}", error_debug(sent.error()),
              at.line(), at.column());
  }
}

}  // namespace libtessavar::ipc
