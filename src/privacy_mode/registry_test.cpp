#include "src/privacy_mode/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "libs/hostos/testing/deadlock_watchdog.h"
#include "libs/hostos/testing/simulated_platform.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "src/privacy_mode/macos/privacy_mode_impl.h"
#include "src/privacy_mode/native_blackout.h"

namespace libtessavar::privacy_mode {
namespace {

// The registry has one back end, so `switch_privacy_mode` can only keep it: neither its own key
// nor an unknown one may drop it (which would turn privacy mode off).
TEST(PrivacyModeRegistry, SwitchToTheActiveOrAnUnknownKey_KeepsPrivacyModeOn) {
  qel_common::config::testing::FakeDevice device;  // the option read at first use
  hostos::testing::SimulatedPlatform platform;
  ASSERT_TRUE(MacSetPrivacyMode(true));
  for (const char* key : {"privacy_mode_impl_macos", "privacy_mode_impl_other", ""}) {
    SCOPED_TRACE(key);
    switch_privacy_mode(key);
    EXPECT_EQ(platform.events().taps().size(), 1u);
  }
  auto off = turn_off_privacy(0, std::nullopt);
  ASSERT_TRUE(off.has_value());
  EXPECT_TRUE(*off);
  EXPECT_TRUE(platform.events().taps().empty());
}

// A close on the main thread turns privacy mode off while a caller elsewhere is in a step that
// turns the native module off, and so waits for the main queue: the main thread must not wait
// for anything that caller holds, or neither ever goes on.
TEST(PrivacyModeRegistry, TurnOffOnTheMainThread_WhileAnotherThreadWaitsForIt_DoesNotDeadlock) {
  using std::chrono::milliseconds;
  const struct {
    const char* name;
    void (*step)();
  } cases[] = {
      {"turning privacy mode off",
       [] {
         auto off = turn_off_privacy(0, std::nullopt);
         EXPECT_TRUE(off && *off);
       }},
      {"switching to another back end, which drops the one that has it on",
       [] { switch_privacy_mode("privacy_mode_impl_other"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qel_common::config::testing::FakeDevice device;
    hostos::testing::SimulatedPlatform platform;
    testing::add_privacy_mode_factory("privacy_mode_impl_other", macos::create_privacy_mode_impl);
    ASSERT_TRUE(MacSetPrivacyMode(true));
    hostos::testing::DeadlockWatchdog watchdog(c.name, std::chrono::seconds(10));
    std::atomic<bool> done{false};
    std::thread caller([&] {
      c.step();
      done = true;
    });
    for (int i = 0; i < 10000 && platform.main_queue().queued() == 0; ++i) {
      std::this_thread::sleep_for(milliseconds(1));
    }

    auto here = turn_off_privacy(0, PrivacyModeState::OffByPeer);
    ASSERT_TRUE(here.has_value());
    EXPECT_TRUE(*here);
    EXPECT_TRUE(platform.events().taps().empty());
    for (int i = 0; i < 10000 && !done; ++i) {
      platform.pump();
      std::this_thread::sleep_for(milliseconds(1));
    }
    caller.join();
    EXPECT_TRUE(platform.events().taps().empty());
  }
}

}  // namespace
}  // namespace libtessavar::privacy_mode
