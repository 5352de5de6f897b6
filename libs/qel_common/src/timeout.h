// Runs one asynchronous operation under a time limit in milliseconds. On expiry the operation
// is cancelled, which ends it and closes what it had opened, and the result is the time-out
// error "deadline has elapsed". Every network step of the outgoing connect is bounded this way.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdint>
#include <optional>
#include <utility>

#include "libs/qel_common/src/deadline.h"
#include "libs/qel_common/src/error.h"

namespace qel_common {

template <typename T>
boost::asio::awaitable<Result<T>> timeout(uint64_t ms,
                                          boost::asio::awaitable<Result<T>> operation) {
  namespace asio = boost::asio;
  using asio::experimental::awaitable_operators::operator||;
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline_after(ms));
  // The operation's result travels in an optional: the race needs default-constructible results.
  auto finished = [](asio::awaitable<Result<T>> op) -> asio::awaitable<std::optional<Result<T>>> {
    co_return co_await std::move(op);
  };
  auto first = co_await (finished(std::move(operation)) ||
                         timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  if (first.index() == 0) co_return std::move(*std::get<0>(first));
  co_return deadline_elapsed();
}

}  // namespace qel_common
