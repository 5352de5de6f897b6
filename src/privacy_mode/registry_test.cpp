#include "src/privacy_mode/registry.h"

#include <gtest/gtest.h>

#include "libs/hostos/testing/simulated_platform.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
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

}  // namespace
}  // namespace libtessavar::privacy_mode
