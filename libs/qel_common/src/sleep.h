// Waiting a while on the event loop without holding it up: other tasks of the same loop run
// meanwhile. The dispatcher's close handling waits this way between its steps.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>

namespace qel_common {

// Returns once `seconds` have passed on the loop's timer. A negative, not-a-number or larger
// than FAR_DEADLINE (deadline.h) value is a caller's fault and ends the process.
boost::asio::awaitable<void> sleep(float seconds);

// The wait `sleep` makes; ends the process on the values `sleep` refuses.
std::chrono::nanoseconds sleep_duration(float seconds);

}  // namespace qel_common
