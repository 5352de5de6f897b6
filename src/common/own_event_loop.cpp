#include "src/common/own_event_loop.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace libtessavar::common {

void run_on_own_event_loop(boost::asio::awaitable<void> task) {
  std::optional<boost::asio::io_context> loop;
  try {
    loop.emplace(1);
  } catch (const std::exception&) {
    std::fputs("Failed building the Runtime\n", stderr);
    std::abort();
  }
  boost::asio::co_spawn(*loop, std::move(task), [](std::exception_ptr error) {
    if (error) std::abort();
  });
  loop->run();
}

void run_on_own_thread(boost::asio::awaitable<void> (*make_task)()) {
  try {
    std::thread([make_task] { run_on_own_event_loop(make_task()); }).detach();
  } catch (const std::system_error&) {
    std::abort();
  }
}

}  // namespace libtessavar::common
