// Times a coroutine inside an event loop, leaving out the loop's start and stop, which a
// bare baseline does not pay. Shared by the benchmarks of the framed streams.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>

namespace bench {

// Runs `body()` (a coroutine) on `io` to its end; gives the time it took inside the loop.
template <typename Body>
std::chrono::steady_clock::duration timed_run(boost::asio::io_context& io, Body body) {
  std::chrono::steady_clock::duration took{};
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        const auto start = std::chrono::steady_clock::now();
        co_await body();
        took = std::chrono::steady_clock::now() - start;
      },
      boost::asio::detached);
  io.restart();
  io.run();
  return took;
}

}  // namespace bench
