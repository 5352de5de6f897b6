/*
 * Decides whether the NAT type has to be probed and repeats the attempt until there is one. The
 * flag admits one thread at a time, and the proxy and WebSocket settings are fetched before they
 * are read. Errors are logged and retried like attempts that found nothing.
 */
#include "src/common/nat_test_loop.h"

#include "libs/hostos/sleeper.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/log/log.h"
#include "src/common/own_event_loop.h"
#include "src/ipc/client/get_socks_ws.h"

namespace libtessavar::common {
namespace {

using qel_common::config::Config;

constexpr const char* TARGET = "libtessavar::common";
constexpr int MAX_PAUSE_STEPS = 300;
constexpr int32_t SYMMETRIC = 2;

// Clears the in-progress flag on every way out.
struct InProgress {
  ~InProgress() { NAT_TEST_IN_PROGRESS.store(false); }
};

}  // namespace

std::atomic<bool> NAT_TEST_IN_PROGRESS{false};
qel_common::ProcessWide<std::chrono::milliseconds> NAT_TEST_STEP([] {
  return std::chrono::milliseconds(1000);
});

void nat_test_thread(NatProbeAttempt attempt) {
  // Must come before the guard below: a thread turned away here would otherwise clear the flag of
  // the one at work.
  if (NAT_TEST_IN_PROGRESS.exchange(true)) return;
  InProgress in_progress;
  // Asks the user's process for its proxy and WebSocket settings, which it stores for us.
  run_on_own_loop(ipc::get_socks_ws());
  if (Config::get_socks() || Config::get_option("allow-websocket") == "Y") {
    Config::set_nat_type(SYMMETRIC);
    return;
  }
  for (int pause = 0;;) {
    const auto stored = attempt();
    if (stored && *stored) return;
    if (!stored) QEL_ERROR(TARGET, "test nat: {}", stored.error());
    // Also ends the loop when the type was stored elsewhere during the attempt.
    if (Config::get_nat_type() != 0) return;
    pause = 2 * pause + 1 < MAX_PAUSE_STEPS ? 2 * pause + 1 : MAX_PAUSE_STEPS;
    hostos::sleeper().sleep_for(pause * NAT_TEST_STEP.get());
  }
}

}  // namespace libtessavar::common
