/*
 * Tests who passes the user-id rule and how refusals are thinned out in the log. The log tests
 * pass in their own times and a fresh limiter, so they need no waiting and the edges of an
 * interval can be hit exactly.
 */
#include "src/ipc/auth/user_id_rule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "libs/qel_common/src/log/testing/capture.h"

namespace libtessavar::ipc::ipc_auth {
namespace {

using namespace std::chrono_literals;
using qel_common::log::Level;
using qel_common::log::testing::CaptureLog;

TEST(UserIdRule, WhoPasses) {
  struct Case {
    std::optional<uint32_t> peer;
    std::optional<uint32_t> console;
    bool passes;
  };
  const Case cases[] = {
      {0, std::nullopt, true},  // root needs no console
      {0, 501, true},
      {501, 501, true},
      {502, 501, false},
      {501, std::nullopt, false},
      {std::nullopt, std::nullopt, false},  // unknown peer, no console: never equal
      {std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    // 9999 marks an unknown id in the trace; no case uses it as a real one.
    SCOPED_TRACE(testing::Message() << c.peer.value_or(9999) << " / " << c.console.value_or(9999));
    EXPECT_EQ(user_id_rule_passes(c.peer, c.console), c.passes);
  }
}

// With no console owner, even user 501 is refused, which gives the None at the end.
const std::string LINE =
    "Rejected unauthorized connection on protected service-scoped IPC channel: "
    "postfix=_service, peer_uid=Some(501), active_uid=None";

TEST(UserIdRejectionLog, BurstWithinFiveSeconds_IsLoggedOnceThenCounted) {
  CaptureLog capture;
  RejectLogLimiter limiter;
  auto t0 = RejectLogLimiter::Clock::time_point() + 1000s;
  auto reject_at = [&](RejectLogLimiter::Clock::duration offset) {
    log_user_id_rejection(limiter, t0 + offset, "_service", 501, std::nullopt);
  };
  // The first refusal is logged; those at 1 s, 4.999 s and -1 s are counted, so the one at 5 s
  // reports 3 and starts a new interval. At 9.999 s only 4 whole seconds have passed since then,
  // so that one is counted and the one at 10 s reports 1.
  reject_at(0s);
  reject_at(1s);
  reject_at(4999ms);  // whole seconds: 4
  reject_at(-1s);     // a clock that went back suppresses too
  reject_at(5s);
  reject_at(9999ms);
  reject_at(10s);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{LINE, LINE + " (suppressed 3 similar events)",
                                      LINE + " (suppressed 1 similar events)"}));
  ASSERT_EQ(capture.records().size(), 3u);
  EXPECT_EQ(capture.records()[0].level, Level::Warn);
  EXPECT_EQ(capture.records()[0].target, "libtessavar::ipc::ipc_auth");
}

TEST(UserIdRejectionLog, WarnOff_StillCounts) {
  RejectLogLimiter limiter;
  auto t0 = RejectLogLimiter::Clock::time_point() + 1000s;
  {
    // The warn line at t0 is dropped by the level, yet the limiter has admitted it and its
    // interval has begun.
    CaptureLog errors_only(Level::Error);
    log_user_id_rejection(limiter, t0, "_service", 501, std::nullopt);
    log_user_id_rejection(limiter, t0 + 1s, "_service", 501, std::nullopt);
    EXPECT_TRUE(errors_only.messages().empty());
  }
  CaptureLog capture;
  // Six seconds after t0 the interval is over. Only the refusal at 1 s counts as suppressed, not
  // the one at t0.
  log_user_id_rejection(limiter, t0 + 6s, "_service", 501, std::nullopt);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{LINE + " (suppressed 1 similar events)"});
}

}  // namespace
}  // namespace libtessavar::ipc::ipc_auth
