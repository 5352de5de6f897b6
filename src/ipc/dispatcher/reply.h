// The dispatcher's reply rule: a case that answers sends one message back on the connection it
// was asked on, and a send that fails is only logged (at debug, with the position of the
// sending statement), so the case and its guards finish as if it had gone out.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/assert/source_location.hpp>
#include <string_view>

#include "src/ipc/messages/data.h"
#include "src/ipc/transport/connection.h"

namespace libtessavar::ipc {

// Awaits the send; on failure logs "<error debug form>, libtessavar::ipc:src/ipc:<line>:<col>"
// with `at`, the caller's position, and drops the error. Never logs the message itself.
// Boost's location rather than std::source_location: clang 14, which builds the fuzzers, has
// no std::source_location over libstdc++ 12.
// Pass a named message: GCC 12 destroys a braced temporary inside a `co_await` expression
// twice.
boost::asio::awaitable<void> reply(Connection& conn, const Data& message,
                                   boost::source_location at = BOOST_CURRENT_LOCATION);
// The same for a message already written as JSON text (`Connection::send_encoded`).
boost::asio::awaitable<void> reply_encoded(Connection& conn, std::string_view text,
                                           boost::source_location at = BOOST_CURRENT_LOCATION);

}  // namespace libtessavar::ipc
