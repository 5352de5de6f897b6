/*
 * Checks which proxy wins when the forced options, the stored record and the fallback options
 * differ, and when setting a proxy writes the record file. One test reads a proxy from a settings
 * map alone; the others put all three sources into a known state for each table row, then call the
 * getter or the setter. A write shows as a new inode of the "2" file, since a store renames a new
 * file into place.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/config/testing/printers.h"

namespace qel_common::config {
namespace {

using testing::record_file_inode;

const Socks5Server STORED{"socks5://stored:1080", "su", "sp"};
const SettingsMap FULL_FALLBACK = {
    {"proxy-url", "http://fallback:3128"}, {"proxy-username", "fu"}, {"proxy-password", "fp"}};
// What FULL_FALLBACK reads as. Its fields all differ from those of STORED, so a result tells which
// source it came from.
const Socks5Server FALLBACK{"http://fallback:3128", "fu", "fp"};

// The url key alone decides: a user name and password without it give nothing, while an empty url
// still gives a record, with empty strings for the absent keys.
TEST(ProxySettingsMap, PresentExactlyWhenTheMapHasTheUrl) {
  struct Case {
    std::string name;
    SettingsMap settings;
    std::optional<Socks5Server> expected;
  };
  const Case cases[] = {
      {"no url", {{"proxy-username", "u"}, {"proxy-password", "p"}}, std::nullopt},
      {"empty url", {{"proxy-url", ""}}, Socks5Server{"", "", ""}},
      {"all three", FULL_FALLBACK, FALLBACK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Config::get_socks_from_custom_client_advanced_settings(c.settings), c.expected);
  }
}

class ProxySetting : public ::testing::Test {
 protected:
  // Changes only `socks` and goes around `set_socks`, whose decision to write or not is under
  // test.
  void store(std::optional<Socks5Server> socks) {
    Config2 record = Config2::get();
    record.socks = std::move(socks);
    Config2::set(record);
  }

  testing::FakeDevice device;
};

TEST_F(ProxySetting, GetSocks_TakesForcedThenStoredThenFallback) {
  struct Case {
    std::string name;
    SettingsMap forced;
    std::optional<Socks5Server> stored;
    SettingsMap fallback;
    std::optional<Socks5Server> expected;
  };
  const Case cases[] = {
      {"forced empty url wins", {{"proxy-url", ""}}, STORED, FULL_FALLBACK, Socks5Server{}},
      {"forced user name alone is no proxy",
       {{"proxy-username", "x"}},
       STORED,
       FULL_FALLBACK,
       STORED},
      {"stored beats fallback", {}, STORED, FULL_FALLBACK, STORED},
      {"fallback", {}, std::nullopt, FULL_FALLBACK, FALLBACK},
      {"none", {}, std::nullopt, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows share one device, so each sets all three sources; a value left by the row before could
    // otherwise decide the result.
    FORCED_OPTIONS.set(c.forced);
    FALLBACK_OPTIONS.set(c.fallback);
    store(c.stored);
    EXPECT_EQ(Config::get_socks(), c.expected);
  }
}

TEST_F(ProxySetting, SetSocks_StoresOnlyARealChange) {
  struct Case {
    std::string name;
    SettingsMap forced;
    std::optional<Socks5Server> stored;
    SettingsMap fallback;
    std::optional<Socks5Server> given;
    bool written;
    std::optional<Socks5Server> stored_after;
  };
  const Socks5Server other{"socks5://other:1080", "", ""};
  // In these rows a given proxy equal to the fallback skips the write only when nothing is stored
  // and the map has all three keys. With just the url it is written, though the map would read as
  // the same proxy.
  const Case cases[] = {
      {"forced proxy ignores every set",
       {{"proxy-url", "f"}},
       std::nullopt,
       {},
       other,
       false,
       std::nullopt},
      {"forced user name alone does not",
       {{"proxy-username", "f"}},
       std::nullopt,
       {},
       other,
       true,
       other},
      {"same as stored", {}, STORED, {}, STORED, false, STORED},
      {"changed", {}, STORED, {}, other, true, other},
      {"removed", {}, STORED, FULL_FALLBACK, std::nullopt, true, std::nullopt},
      {"nothing to remove", {}, std::nullopt, {}, std::nullopt, false, std::nullopt},
      {"exactly the fallback", {}, std::nullopt, FULL_FALLBACK, FALLBACK, false, std::nullopt},
      {"fallback without user name and password",
       {},
       std::nullopt,
       {{"proxy-url", "http://fallback:3128"}},
       Socks5Server{"http://fallback:3128", "", ""},
       true,
       Socks5Server{"http://fallback:3128", "", ""}},
      {"fallback while another is stored", {}, STORED, FULL_FALLBACK, FALLBACK, true, FALLBACK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FORCED_OPTIONS.set({});
    store(c.stored);
    FORCED_OPTIONS.set(c.forced);
    FALLBACK_OPTIONS.set(c.fallback);
    // Taken after `store`, so that only a write by `set_socks` can change it.
    ino_t before = record_file_inode("2");

    Config::set_socks(c.given);

    EXPECT_EQ(record_file_inode("2") != before, c.written);
    EXPECT_EQ(Config2::get().socks, c.stored_after);
    EXPECT_EQ(load_stored_config2().socks, c.stored_after);  // the password unsealed
  }
}

}  // namespace
}  // namespace qel_common::config
