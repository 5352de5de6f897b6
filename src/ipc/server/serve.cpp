#include "src/ipc/server/serve.h"

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace libtessavar::ipc {
namespace {

// The event loop with its I/O and timer readiness in place. Asio creates the reactor with the
// first I/O object; a timer makes that happen here, so a failure ends the start at once.
std::unique_ptr<boost::asio::io_context> build_event_loop() {
  try {
    auto loop = std::make_unique<boost::asio::io_context>(1);
    boost::asio::steady_timer first_io_object(*loop);
    return loop;
  } catch (const std::exception& e) {
    fmt::print(stderr, "Failed building the Runtime: {}\n", e.what());
    std::abort();
  }
}

}  // namespace

qel_common::Result<void> serve(std::string postfix, ListenerProbe probe,
                               ConnectionHandler handler) {
  auto loop = build_event_loop();
  qel_common::Result<void> outcome;
  boost::asio::co_spawn(
      *loop,
      [&]() -> boost::asio::awaitable<void> {
        auto listener = co_await new_listener(postfix, std::move(probe));
        if (!listener) {
          outcome = listener.error();
          co_return;
        }
        co_await accept_loop(std::move(*listener), postfix, std::move(handler));
      },
      [](std::exception_ptr failure) {
        if (failure) std::rethrow_exception(failure);
      });
  loop->run();
  return outcome;
}

}  // namespace libtessavar::ipc
