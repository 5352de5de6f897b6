// One task run to its end on a fresh single-threaded event loop of the calling thread: how the
// network tests' threads run their asynchronous steps, each with a loop of its own that serves
// nothing else, and how the diagnostic tool runs the same steps.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace libtessavar::common {

// The loop, or the end of the process with "Failed building the Runtime": a test thread that
// cannot have its loop has no way to report anything.
std::unique_ptr<boost::asio::io_context> build_own_loop();

// The task's result, once it and everything it started on the loop have ended. An exception
// escaping the task ends the thread, and with it the process: the tasks run here report their
// failures as values.
template <typename T>
T run_on_own_loop(boost::asio::awaitable<T> task) {
  const auto loop = build_own_loop();
  if constexpr (std::is_void_v<T>) {
    boost::asio::co_spawn(*loop, std::move(task), [](std::exception_ptr error) {
      if (error) std::rethrow_exception(error);
    });
    loop->run();
  } else {
    std::optional<T> result;
    boost::asio::co_spawn(*loop, std::move(task), [&](std::exception_ptr error, T value) {
      if (error) std::rethrow_exception(error);
      result.emplace(std::move(value));
    });
    loop->run();
    return std::move(*result);
  }
}

}  // namespace libtessavar::common
