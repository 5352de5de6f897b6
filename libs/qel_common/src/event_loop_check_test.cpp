/*
 * Runs the check inside a handler: on the executor's own loop it passes, with the executor
 * type-erased or plain, and on another loop it ends the process.
 */
#include "libs/qel_common/src/event_loop_check.h"

#include <gtest/gtest.h>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>

namespace qel_common {
namespace {

TEST(CheckOnEventLoop, OnTheLoopsOwnThread_Passes) {
  boost::asio::io_context loop;
  boost::asio::any_io_executor executor = loop.get_executor();
  bool checked = false;
  boost::asio::post(loop, [&] {
    check_on_event_loop(executor);
    check_on_event_loop(loop.get_executor());
    checked = true;
  });
  loop.run();
  // Without this, a handler that did not run would pass too.
  EXPECT_TRUE(checked);
}

TEST(CheckOnEventLoopDeathTest, FromAnotherLoop_Aborts) {
  boost::asio::io_context owner, other;
  boost::asio::any_io_executor executor = owner.get_executor();
  boost::asio::post(other, [&] { check_on_event_loop(executor); });
  EXPECT_DEATH(other.run(), "");
}

}  // namespace
}  // namespace qel_common
