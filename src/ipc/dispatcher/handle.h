// The local channel's message dispatcher: one decoded message and the connection it came on,
// and the case of the message's kind does what it asks, answering requests on the same
// connection. Kinds that have no case are dropped without effect, log or reply.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "src/ipc/messages/data.h"
#include "src/ipc/transport/connection.h"

namespace libtessavar::ipc {

// For the per-connection task of the IPC server: await it for each message before reading the
// next one, so the effects of one message (the restart guard's among them) are over before the
// next is read. Runs on the connection's event loop; `conn` must outlive the returned
// awaitable, and nothing else may use it meanwhile. Sends at most one message on `conn`; a
// failed send is logged at debug level and does not stop the case, so the caller learns of a
// dead connection at its next read. Every kind is served as on an unprotected channel: the
// caller decides what a protected channel may ask. Never logs a message's content.
boost::asio::awaitable<void> handle(Connection& conn, Data message);

}  // namespace libtessavar::ipc
