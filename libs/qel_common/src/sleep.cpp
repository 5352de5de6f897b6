/*
 * Turns seconds into a nanosecond wait and suspends the calling coroutine on a steady timer for
 * that long. sleep converts through sleep_duration first, so a refused value ends the process
 * before a timer exists.
 */
#include "libs/qel_common/src/sleep.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "libs/qel_common/src/deadline.h"

namespace qel_common {

std::chrono::nanoseconds sleep_duration(float seconds) {
  // `!(x >= 0)` also catches NaN, which every comparison fails.
  if (!(seconds >= 0.0f) || double(seconds) > double(FAR_DEADLINE.count())) std::abort();
  // Multiplied as a double, since a float's 24-bit precision would round many nanosecond counts.
  return std::chrono::nanoseconds(std::llround(double(seconds) * 1e9));
}

boost::asio::awaitable<void> sleep(float seconds) {
  const std::chrono::nanoseconds wait = sleep_duration(seconds);
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, wait);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace qel_common
