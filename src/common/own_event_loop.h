// Runs a task to its end on a single-threaded event loop made for it. The network tests each
// run on a thread of their own and never share the service's loop; a loop or thread that
// cannot be made ends the process, since nothing else could run the test.
#pragma once

#include <boost/asio/awaitable.hpp>

namespace libtessavar::common {

// On the calling thread; returns once the task and everything it spawned on the loop have
// ended. A task that throws ends the process: these tasks report failures as values.
void run_on_own_event_loop(boost::asio::awaitable<void> task);

// On a new detached thread, which runs the task `make_task` gives; returns at once.
void run_on_own_thread(boost::asio::awaitable<void> (*make_task)());

}  // namespace libtessavar::common
