/*
 * Checks that get_option keeps answering from its first read while the configuration changes
 * underneath.
 */
#include "src/ui_interface/ui_interface.h"

#include <gtest/gtest.h>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/config/testing/fake_device.h"

namespace libtessavar::ui_interface {
namespace {

using qel_common::config::Config;

// The snapshot belongs to the process, so this test needs to make the first read; an earlier
// get_option call in the same process would fix other values.
TEST(GetOption, MergedOptionsOfTheFirstRead_LaterChangesAreNotSeen) {
  qel_common::config::testing::FakeDevice device;
  qel_common::config::FALLBACK_OPTIONS.set({{"fallback-only", "f"}});
  Config::set_option("privacy-mode-impl-key", "first-impl");
  EXPECT_EQ(get_option("privacy-mode-impl-key"), "first-impl");
  EXPECT_EQ(get_option("fallback-only"), "f");
  EXPECT_EQ(get_option("absent"), "");

  Config::set_option("privacy-mode-impl-key", "changed");
  Config::set_option("absent", "Y");
  // Proves the change did reach the configuration, so the old value below can only come from the
  // snapshot.
  EXPECT_EQ(Config::get_option("privacy-mode-impl-key"), "changed");
  EXPECT_EQ(get_option("privacy-mode-impl-key"), "first-impl");
  EXPECT_EQ(get_option("absent"), "");
}

}  // namespace
}  // namespace libtessavar::ui_interface
