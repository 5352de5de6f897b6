/*
 * Drives the simulated services through the global accessors, while SimulatedPlatform gives the
 * tests a handle on the simulations behind them. Covers recorded launches, the GUI's errors on
 * demand, and the absolute clock in its real and its simulated form.
 */
#include "libs/hostos/sim/app_services_sim.h"

#include <gtest/gtest.h>

#include "libs/hostos/testing/simulated_platform.h"

namespace hostos::sim {
namespace {

TEST(SimAppLauncher, Launch_IsRecordedAndLogged_NothingStarts) {
  testing::SimulatedPlatform platform;
  EXPECT_TRUE(app_launcher().launch("open", {"-n", "/Applications/X.app"}));
  platform.launcher().fail_launch(true);
  EXPECT_FALSE(app_launcher().launch("open", {}));
  // The launch that reported failure is listed too, in call order.
  EXPECT_EQ(platform.launcher().requests(),
            (std::vector<LaunchRequest>{{"open", {"-n", "/Applications/X.app"}}, {"open", {}}}));
  EXPECT_EQ(platform.system_log().count(
                "launch request (simulated; nothing started): open -n /Applications/X.app"),
            1u);
}

TEST(SimGuiApplication, DoubleClickInterval_QuitAndRaisedErrors) {
  testing::SimulatedPlatform platform;
  EXPECT_EQ(gui_application().double_click_interval(), 0.5);
  platform.gui().set_double_click_interval(std::nullopt);
  EXPECT_EQ(gui_application().double_click_interval(), std::nullopt);
  gui_application().quit();
  EXPECT_EQ(platform.gui().quit_requests(), 1u);
  platform.gui().raise_on_calls(true);
  EXPECT_THROW(gui_application().double_click_interval(), PlatformException);
  EXPECT_THROW(gui_application().quit(), PlatformException);
  // Still 1, because the refused quit threw before it was counted.
  EXPECT_EQ(platform.gui().quit_requests(), 1u);
}

TEST(AbsoluteClock, CountsFromTheStartOf2001) {
  double unix_now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Must come before the platform below is built, which replaces the clock. The tolerance of 5
  // seconds covers the time between the two readings.
  EXPECT_NEAR(absolute_clock().now(), unix_now - ABSOLUTE_TIME_EPOCH_OFFSET, 5.0);
  testing::SimulatedPlatform platform(1000.0);
  EXPECT_EQ(absolute_clock().now(), 1000.0);
  platform.advance(std::chrono::milliseconds(1500));
  // 1000 seconds plus 1500 ms; both values are exact in binary, so plain equality works.
  EXPECT_EQ(absolute_clock().now(), 1001.5);
}

}  // namespace
}  // namespace hostos::sim
