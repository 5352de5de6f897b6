/*
 * Checks what `timeout` gives when the operation ends in time, when the limit is huge, and when it
 * expires. Each test runs its coroutines on its own `io_context` with real timers; the expiry test
 * adds a loopback connection, whose far end shows whether the socket was closed.
 */
#include "libs/qel_common/src/timeout.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <chrono>

#include "libs/qel_common/src/testing/loopback.h"
#include "libs/qel_common/src/testing/run_coroutine.h"

namespace qel_common {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using qel_common::testing::run_coroutine;

awaitable<Result<int>> value_after(std::chrono::milliseconds delay, Result<int> value) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
  co_return value;
}

TEST(Timeout, OperationEndsInTime_GivesItsOwnResult) {
  asio::io_context io;
  const auto value = run_coroutine(io, timeout(5000, value_after({}, 7)));
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 7);
  const auto error = run_coroutine(io, timeout(5000, value_after({}, Error("own error"))));
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().message(), "own error");
}

TEST(Timeout, LimitLargerThanTheClock_StillWaitsForTheOperation) {
  asio::io_context io;
  // This many milliseconds added to the present would overflow the clock; a deadline wrapped into
  // the past would give the time-out error instead of 8.
  const auto value = run_coroutine(io, timeout(UINT64_MAX, value_after({}, 8)));
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 8);
}

// The operation holds a connection open when its time runs out: dropping it closes the
// connection, which the peer sees as the end of the stream.
awaitable<Result<int>> connect_and_hold(asio::ip::tcp::endpoint to) {
  asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
  co_await socket.async_connect(to, asio::use_awaitable);
  // An hour far outlasts the 50 ms limit, so in the test this wait ends only by being cancelled.
  asio::steady_timer forever(socket.get_executor(), std::chrono::hours(1));
  co_await forever.async_wait(asio::use_awaitable);
  co_return 0;
}

TEST(Timeout, Expiry_FailsAndClosesWhatTheOperationOpened) {
  asio::io_context io;
  qel_common::testing::LoopbackListener listener(io);
  // The closure is a temporary that lives until `run_coroutine` returns, so its captures stay
  // valid while the coroutine runs.
  const auto seen_by_peer = run_coroutine(io, [&]() -> awaitable<boost::system::error_code> {
    const auto held = co_await timeout(50, connect_and_hold(listener.address()));
    // Not an ASSERT, whose plain `return` cannot be used in a coroutine.
    EXPECT_FALSE(held);
    if (!held) {
      EXPECT_EQ(held.error().message(), "deadline has elapsed");
    }
    // The listen queue completed the connection, so it can be accepted after the client has
    // closed.
    auto peer = co_await listener.accept();
    uint8_t byte = 0;
    const auto [error, n] = co_await asio::async_read(peer, asio::buffer(&byte, 1),
                                                      asio::as_tuple(asio::use_awaitable));
    co_return error;
  }());
  EXPECT_EQ(seen_by_peer, asio::error::eof);
}

}  // namespace
}  // namespace qel_common
