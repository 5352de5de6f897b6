// Runs one coroutine to its end on a test's own event loop and gives its result, so tests of
// asynchronous code read like tests of synchronous code.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>
#include <utility>

namespace qel_common::testing {

// Runs `io` until it has no work left: tasks spawned beside `task` run too.
template <typename T>
T run_coroutine(boost::asio::io_context& io, boost::asio::awaitable<T> task) {
  std::optional<T> result;
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> { result.emplace(co_await std::move(task)); },
      [](std::exception_ptr error) {
        if (error) std::rethrow_exception(error);
      });
  io.run();
  io.restart();
  return std::move(*result);
}

}  // namespace qel_common::testing
