// The check behind a class's promise that it belongs to one event loop: its loop-bound
// methods call `check_on_event_loop` and a call from any thread that is not running that loop
// aborts. Always on, in every build type: the look-up is one walk of the thread's (short)
// list of loops it runs, nothing beside a socket call.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdlib>

namespace qel_common {

// Executors that are not an io_context's (a test's own) cannot be asked and pass.
template <typename Executor>
void check_on_event_loop(const Executor& executor) {
  if constexpr (requires { executor.running_in_this_thread(); }) {
    if (!executor.running_in_this_thread()) std::abort();
  } else if (const auto* loop =
                 executor.template target<boost::asio::io_context::executor_type>()) {
    if (!loop->running_in_this_thread()) std::abort();
  }
}

}  // namespace qel_common
