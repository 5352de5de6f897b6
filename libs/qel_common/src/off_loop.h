// Runs a blocking call (a name lookup) on a thread of its own while the calling task waits,
// so the event loop goes on serving its other tasks. The result comes back on the task's
// event loop, which is kept running until it does.
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <thread>
#include <type_traits>
#include <utility>

namespace qel_common {

template <typename Call>
boost::asio::awaitable<std::invoke_result_t<Call&>> run_off_loop(Call call) {
  namespace asio = boost::asio;
  using R = std::invoke_result_t<Call&>;
  auto executor = co_await asio::this_coro::executor;
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(R)>(
      [executor](auto handler, Call task) {
        std::thread([handler = std::move(handler), task = std::move(task),
                     work = asio::make_work_guard(executor)]() mutable {
          R result = task();
          auto back = work.get_executor();
          asio::post(back, [handler = std::move(handler), result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
          });
        }).detach();
      },
      asio::use_awaitable, std::move(call));
}

}  // namespace qel_common
