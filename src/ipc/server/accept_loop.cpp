/*
 * Accepts local connections one after another and spawns a handler coroutine for each, so a
 * connection that stays open does not hold up the next. accept_next tries the accept first, waits
 * only when nothing is pending, and gives either a wrapped socket or an error. accept_loop then
 * checks the peer on a protected channel before the handler gets the socket.
 */
#include "src/ipc/server/accept_loop.h"

#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

#include "libs/hostos/local_stream_socket.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/log/log.h"
#include "src/ipc/auth/peer_checks.h"
#include "src/ipc/transport/local_socket.h"
#include "src/ipc/value_text.h"

namespace libtessavar::ipc {
namespace {

using boost::asio::as_tuple;
using boost::asio::use_awaitable;

// Failures that repeat at once while they last: accepting again straight away would spin.
bool is_resource_exhaustion(std::error_code ec) {
  return ec == std::errc::too_many_files_open || ec == std::errc::too_many_files_open_in_system ||
         ec == std::errc::no_buffer_space || ec == std::errc::not_enough_memory;
}

// The next connection, accepted close-on-exec (Asio's accept is not) and non-blocking. A
// listener with nothing pending is waited on; that is no failure.
boost::asio::awaitable<std::pair<std::error_code, LocalSocket>> accept_next(Listener& listener) {
  for (;;) {
    auto fd = hostos::accept_local_stream(listener.native_handle());
    if (fd) {
      LocalSocket socket(listener.get_executor());
      boost::system::error_code ec;
      socket.assign(boost::asio::local::stream_protocol(), *fd, ec);
      // A failed assign does not take ownership of the descriptor, so without this close it would
      // leak.
      if (ec) ::close(*fd);
      co_return std::pair(std::error_code(ec), std::move(socket));
    }
    if (fd.error() != std::errc::operation_would_block) {
      co_return std::pair(fd.error(), LocalSocket(listener.get_executor()));
    }
    // Readiness is only a hint: the accept that follows may again find nothing pending, and the
    // loop then waits once more.
    auto [ec] = co_await listener.async_wait(Listener::wait_read, as_tuple(use_awaitable));
    if (ec) co_return std::pair(std::error_code(ec), LocalSocket(listener.get_executor()));
  }
}

}  // namespace

boost::asio::awaitable<void> accept_loop(Listener listener, std::string postfix,
                                         ConnectionHandler handler) {
  const bool is_protected = qel_common::config::is_protected_postfix(postfix);
  auto executor = listener.get_executor();
  boost::asio::steady_timer backoff(executor);
  boost::system::error_code not_open;
  // accept_next calls the accept directly, so on a blocking listener it would stall the whole
  // executor while no peer is waiting.
  listener.non_blocking(true, not_open);
  if (not_open) std::abort();
  for (;;) {
    auto [ec, socket] = co_await accept_next(listener);
    if (ec) {
      QEL_ERROR("libtessavar::ipc", "Couldn't get client: {}", os_error_debug(ec));
      // Only these failures pause the loop; after another one the next attempt follows at once.
      if (is_resource_exhaustion(ec)) {
        backoff.expires_after(ACCEPT_RESOURCE_BACKOFF);
        co_await backoff.async_wait(as_tuple(use_awaitable));
      }
      continue;
    }
    // The handler's coroutine can outlive this iteration, so it gets a string of its own, moved in
    // below.
    std::string own_postfix = postfix;
    // A refused peer's socket closes when it goes out of scope; the peer is told nothing.
    if (is_protected && !ipc_auth::peer_passes_checks(socket.native_handle(), own_postfix,
                                                      ipc_auth::AUTH_REJECT_LOG_LIMITER)) {
      continue;
    }
    // The handler object stays in this coroutine's frame, so a lambda coroutine can go on using
    // its captures while the loop lives.
    boost::asio::co_spawn(executor, handler(std::move(socket), std::move(own_postfix)),
                          [](std::exception_ptr failure) {
                            // Rethrown here, the exception leaves through the event loop's run
                            // call; a detached spawn would drop it silently.
                            if (failure) std::rethrow_exception(failure);
                          });
  }
}

}  // namespace libtessavar::ipc
