// The dispatcher's reply rule: a case that answers sends one message back on the connection it
// was asked on, and a send that fails is only logged (at debug, with the position of the
// sending statement), so the case and its guards finish as if it had gone out.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <source_location>

#include "src/ipc/connection.h"
#include "src/ipc/data.h"

namespace libtessavar::ipc {

// Awaits the send; on failure logs "<error debug form>, libtessavar::ipc:src/ipc:<line>:<col>"
// with `at`, the caller's position, and drops the error. Never logs the message itself.
// Pass a named message: GCC 12 destroys a braced temporary inside a `co_await` expression
// twice.
boost::asio::awaitable<void> reply(Connection& conn, const Data& message,
                                   std::source_location at = std::source_location::current());

}  // namespace libtessavar::ipc
