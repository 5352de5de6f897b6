/*
 * Builds the event loop of a network test's thread, or ends the process when that fails.
 */
#include "src/common/own_event_loop.h"

#include <cstdio>
#include <cstdlib>

namespace libtessavar::common {

std::unique_ptr<boost::asio::io_context> build_own_loop() {
  try {
    // The hint 1 tells Asio to expect a single thread running the loop.
    return std::make_unique<boost::asio::io_context>(1);
  } catch (const std::exception&) {
    std::fputs("Failed building the Runtime\n", stderr);
    std::abort();
  }
}

}  // namespace libtessavar::common
