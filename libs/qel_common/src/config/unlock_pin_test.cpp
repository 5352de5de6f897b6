/*
 * Follows one PIN through storing, the deployment switch that hides it, and clearing, checking
 * both the record in memory and its file.
 */
#include <gtest/gtest.h>

#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/password_security.h"

namespace qel_common::config {
namespace {

using testing::record_file_inode;

TEST(UnlockPin, DisableSwitch_HidesTheStoredPinAndKeepsItUnchanged) {
  testing::FakeDevice device;
  Config::set_unlock_pin("1234");
  EXPECT_EQ(Config::get_unlock_pin(), "1234");
  // The file holds the PIN sealed, so it has to be unsealed before comparing.
  auto opened = password_security::decrypt_str_or_original(Config::load_<Config2>("2").unlock_pin);
  EXPECT_TRUE(opened.unsealed);
  EXPECT_EQ(opened.text, "1234");

  ino_t before = record_file_inode("2");
  // Setting the same PIN again must not replace the file.
  Config::set_unlock_pin("1234");
  EXPECT_EQ(record_file_inode("2"), before);

  DEPLOYMENT_OPTIONS.set({{"disable-unlock-pin", "Y"}});
  EXPECT_EQ(Config::get_unlock_pin(), "");
  // Ignored while the switch is on: neither file nor record changes.
  Config::set_unlock_pin("9999");
  EXPECT_EQ(record_file_inode("2"), before);
  EXPECT_EQ(Config2::get().unlock_pin, "1234");

  // A lowercase "y" does not turn the switch on, so the stored PIN shows again.
  DEPLOYMENT_OPTIONS.set({{"disable-unlock-pin", "y"}});
  EXPECT_EQ(Config::get_unlock_pin(), "1234");
  Config::set_unlock_pin("");
  EXPECT_EQ(Config::get_unlock_pin(), "");
  EXPECT_EQ(Config::load_<Config2>("2").unlock_pin, "");
}

}  // namespace
}  // namespace qel_common::config
