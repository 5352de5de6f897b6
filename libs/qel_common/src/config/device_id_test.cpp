/*
 * Checks how a device id is derived, when the host name may take its place, and when it is stored.
 * The fixture holds a fake device, whose addresses and host name the tests choose, and a log
 * capture, so messages are checked along with results. Where "36914261" is expected and no address
 * was set, it comes from the fake device's own first address.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/password_security.h"

namespace qel_common::config {
namespace {

class DeviceId : public ::testing::Test {
 protected:
  // The deployment maps are process-wide: a switch left on would name every later test's
  // device after its host.
  ~DeviceId() override { allow_hostname(std::nullopt); }

  // The key is erased first, so std::nullopt leaves it absent, which is a different case from an
  // empty value.
  void allow_hostname(std::optional<std::string> value) {
    DEPLOYMENT_OPTIONS.write([&](SettingsMap& options) {
      options.erase("allow-hostname-as-id");
      if (value) options["allow-hostname-as-id"] = *value;
    });
  }

  testing::FakeDevice device;
  log::testing::CaptureLog capture{log::Level::Debug};
};

TEST_F(DeviceId, AutoId_TakesTheLow29BitsOfTheFirstAddressesLastFourBytes) {
  struct Case {
    hostos::MacAddress mac;
    std::string id;
  };
  // 0xE7 & 0x1F is 0x07, so the second row gives 0x07123456, or 118633558. The last row is the
  // largest id possible, 2^29 - 1.
  const Case cases[] = {
      {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, "36914261"},
      {{0xA4, 0x83, 0xE7, 0x12, 0x34, 0x56}, "118633558"},
      {{0xFF, 0xFF, 0xE7, 0x12, 0x34, 0x56}, "118633558"},  // first two bytes, top bits: ignored
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "1"},
      {{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, "536870911"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The second address would give "2", so a match also shows that only the first is used.
    device.machine().set_macs({c.mac, {0x00, 0x00, 0x00, 0x00, 0x00, 0x02}});
    capture.clear();
    EXPECT_EQ(Config::get_auto_id(), c.id);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"Generated id " + c.id});
  }
  device.machine().set_macs({});
  EXPECT_EQ(Config::get_auto_id(), std::nullopt);
}

TEST_F(DeviceId, HostNameId_OnlyForExactlyY) {
  device.machine().set_host_name(std::string("Office Mac  2"));
  struct Case {
    std::optional<std::string> option;
    std::string id;
  };
  const Case cases[] = {
      {"Y", "Office-Mac--2"}, {"y", "36914261"},          {"YES", "36914261"},
      {"", "36914261"},       {std::nullopt, "36914261"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option.value_or("(absent)"));
    allow_hostname(c.option);
    EXPECT_EQ(Config::gen_id(), c.id);
  }
}

TEST_F(DeviceId, HostNameFailure_FallsBackToTheAutoId) {
  allow_hostname("Y");
  struct Case {
    hostos::Result<std::string> name;
    std::string logged;
  };
  // One row for each way host_name can fail: bytes that are not UTF-8, and an error from the
  // system.
  const Case cases[] = {
      {std::string("bad\xFFname"),
       "Failed to get hostname, \"Hostname not valid UTF-8\", fallback to auto id"},
      {std::make_error_code(std::errc::permission_denied),
       "Failed to get hostname, \"Permission denied\", fallback to auto id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    device.machine().set_host_name(c.name);
    capture.clear();
    EXPECT_EQ(Config::gen_id(), "36914261");
    EXPECT_EQ(capture.count(c.logged), 1u);
  }
}

TEST_F(DeviceId, GetId_MakesAndStoresAnIdOnlyWhenThereIsNone) {
  EXPECT_EQ(Config::get_id(), "36914261");  // made and stored by the first-use load
  ino_t written = testing::record_file_inode("");
  // This address would give "9", so the unchanged answer shows that a stored id wins over the
  // current hardware.
  device.machine().set_macs({{0, 0, 0, 0, 0, 9}});
  EXPECT_EQ(Config::get_id(), "36914261");
  Config::set_id("36914261");
  EXPECT_EQ(testing::record_file_inode(""), written);  // equal: nothing stored

  // An empty id differs from the held one, so it is stored; get_id then treats it as missing and
  // makes one from the new address.
  Config::set_id("");
  EXPECT_NE(testing::record_file_inode(""), written);
  EXPECT_EQ(Config::get_id(), "9");
  EXPECT_EQ(password_security::decrypt_str_or_original(Config::load_<Config>("").enc_id).text, "9");
}

TEST_F(DeviceId, NoAddressAtAll_GivesAnEmptyIdAndNoFile) {
  device.machine().set_macs({});
  // get_auto_id has no address to work from, so get_id answers "" without calling set_id.
  EXPECT_EQ(Config::get_id(), "");
  EXPECT_EQ(capture.count("Failed to generate new id"), 3u);
  EXPECT_FALSE(std::filesystem::exists(Config::file_("")));
}

}  // namespace
}  // namespace qel_common::config
