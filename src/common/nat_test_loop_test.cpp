/*
 * Drives `nat_test_thread` with scripted outcomes in place of real probes, so the tests see only
 * the loop's own decisions: when it tries, how long it pauses and when it stops. The script and
 * the attempt counter are globals because the loop takes a plain function pointer, which can carry
 * no state. Each test therefore sets the script before starting the loop.
 */
#include "src/common/nat_test_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"

namespace libtessavar::common {
namespace {

using qel_common::Error;
using qel_common::Result;
using qel_common::config::Config;
using std::chrono::milliseconds;

// What the scripted attempts give, in turn; the last entry repeats.
std::vector<Result<bool>> script;
size_t attempts = 0;

Result<bool> scripted_attempt() {
  // The script must hold at least one entry. With two entries, attempts 0 and 1 take their own and
  // attempt 2 takes entry 1 again.
  const auto& outcome = script[std::min(attempts, script.size() - 1)];
  ++attempts;
  return outcome;
}

// A configuration of its own (no user's process answers under this application name) and
// steps of one millisecond, so that the pauses asked for read as step counts.
class NatTestLoopTest : public ::testing::Test {
 protected:
  NatTestLoopTest()
      : saved_step_(NAT_TEST_STEP.get()), saved_app_name_(qel_common::config::APP_NAME.get()) {
    qel_common::config::APP_NAME.set("NatLoopTest" + std::to_string(::getpid()));
    NAT_TEST_STEP.set(milliseconds(1));
    attempts = 0;
  }
  // Puts back the process-wide step and application name, which would otherwise carry over into
  // later tests.
  ~NatTestLoopTest() override {
    NAT_TEST_STEP.set(saved_step_);
    qel_common::config::APP_NAME.set(saved_app_name_);
  }

  std::vector<milliseconds> pauses() { return device_.sleeper().pauses(); }

  qel_common::config::testing::FakeDevice device_;
  qel_common::log::testing::CaptureLog log_;

 private:
  milliseconds saved_step_;
  std::string saved_app_name_;
};

TEST_F(NatTestLoopTest, AttemptsWithoutAType_PauseLongerEachTimeUpTo300Steps) {
  // Eleven misses and then a success make 12 attempts with 11 pauses between them. After 255 the
  // formula gives 2 * 255 + 1 = 511, which the limit cuts to 300.
  script.assign(11, false);
  script.push_back(true);
  nat_test_thread(scripted_attempt);
  EXPECT_EQ(attempts, 12u);
  const std::vector<milliseconds> expected = {
      milliseconds(1),   milliseconds(3),   milliseconds(7),   milliseconds(15),
      milliseconds(31),  milliseconds(63),  milliseconds(127), milliseconds(255),
      milliseconds(300), milliseconds(300), milliseconds(300)};
  EXPECT_EQ(pauses(), expected);
  EXPECT_FALSE(NAT_TEST_IN_PROGRESS.load());
}

TEST_F(NatTestLoopTest, FailedAttempt_IsLoggedAndRetried) {
  script = {Error("connection refused"), true};
  nat_test_thread(scripted_attempt);
  EXPECT_EQ(attempts, 2u);
  EXPECT_EQ(log_.count("test nat: connection refused"), 1u);
}

TEST_F(NatTestLoopTest, StoredTypeNotZero_EndsTheLoopAfterAFailedAttempt) {
  // The loop looks at the stored type only after an attempt, so one attempt is made even though
  // the type is already set, and no pause follows.
  Config::set_nat_type(1);
  script = {false};
  nat_test_thread(scripted_attempt);
  EXPECT_EQ(attempts, 1u);
  EXPECT_TRUE(pauses().empty());
}

TEST_F(NatTestLoopTest, ProxyOrForcedWebSocket_StoresSymmetricWithoutProbing) {
  const struct {
    const char* what;
    bool proxy;
    const char* allow_websocket;
    bool probes;
  } CASES[] = {{"a proxy", true, "", false},
               {"WebSocket forced", false, "Y", false},
               {"a lower-case y does not force it", false, "y", true}};
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.what);
    // The fixture resets the counter once per test, not per row. The type needs the same care,
    // since a row that skips probing leaves 2 behind.
    attempts = 0;
    Config::set_nat_type(0);
    Config::set_socks(c.proxy
                          ? std::optional(qel_common::config::Socks5Server{"127.0.0.1:1", "", ""})
                          : std::nullopt);
    Config::set_option("allow-websocket", c.allow_websocket);
    script = {true};
    nat_test_thread(scripted_attempt);
    EXPECT_EQ(attempts, c.probes ? 1u : 0u);
    // The scripted attempt reports success without storing a type, so the type is checked only
    // where the loop itself writes it.
    if (!c.probes) {
      EXPECT_EQ(Config::get_nat_type(), 2);
    }
  }
}

TEST_F(NatTestLoopTest, AnotherThreadAtWork_EndsAtOnce) {
  // Plays the part of another thread at work.
  NAT_TEST_IN_PROGRESS.store(true);
  script = {true};
  nat_test_thread(scripted_attempt);
  EXPECT_EQ(attempts, 0u);
  // The thread that was turned away must not clear a flag it does not own.
  EXPECT_TRUE(NAT_TEST_IN_PROGRESS.load());
  // Cleared by hand, or later tests in this process would return at once.
  NAT_TEST_IN_PROGRESS.store(false);
}

}  // namespace
}  // namespace libtessavar::common
