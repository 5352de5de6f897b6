/*
 * Runs quit_gui on a simulated platform, once to count requests and once to see it abort.
 */
#include "src/platform/macos/quit_gui.h"

#include <gtest/gtest.h>

#include "libs/hostos/testing/simulated_platform.h"

namespace libtessavar::platform::macos {
namespace {

TEST(QuitGui, AsksTheApplicationToTerminate) {
  hostos::testing::SimulatedPlatform platform;
  quit_gui();
  EXPECT_EQ(platform.gui().quit_requests(), 1u);
}

TEST(QuitGuiDeathTest, AnErrorOfTheFramework_EndsTheProcess) {
  hostos::testing::SimulatedPlatform platform;
  platform.gui().raise_on_calls(true);
  // The call runs in a child process, so the abort spares the test program; the empty pattern
  // accepts any output.
  EXPECT_DEATH(quit_gui(), "");
}

}  // namespace
}  // namespace libtessavar::platform::macos
