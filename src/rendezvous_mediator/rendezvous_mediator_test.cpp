/*
 * Checks that one restart call raises both mediator flags and writes exactly one log record with
 * the expected target, level and text.
 */
#include "src/rendezvous_mediator/rendezvous_mediator.h"

#include <gtest/gtest.h>

#include "libs/qel_common/src/log/testing/capture.h"
#include "src/rendezvous_mediator/testing/lowered_restart_flags.h"

namespace libtessavar::rendezvous_mediator {
namespace {

TEST(RendezvousMediatorRestart, RaisesBothFlags_AndLogsServerRestartOnce) {
  // Lowers the flags first; one left raised by an earlier test would let the checks below pass
  // without the call.
  testing::LoweredRestartFlags flags;
  qel_common::log::testing::CaptureLog capture;

  RendezvousMediator::restart();

  EXPECT_TRUE(MEDIATOR_RESTART_FLAGS[0].load());
  EXPECT_TRUE(MEDIATOR_RESTART_FLAGS[1].load());
  auto records = capture.records();
  // Stops the test here on a wrong count, before records[0] is accessed.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "libtessavar::rendezvous_mediator");
  EXPECT_EQ(records[0].level, qel_common::log::Level::Info);
  EXPECT_EQ(records[0].message, "server restart");
}

}  // namespace
}  // namespace libtessavar::rendezvous_mediator
