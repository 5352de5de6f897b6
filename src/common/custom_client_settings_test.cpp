/*
 * Hands CustomValue objects straight to read_custom_client_advanced_settings, with no JSON,
 * signature or file involved, and compares what the settings maps hold afterwards. The maps are
 * process-wide and outlive a call, so both tests empty them before writing. The first test runs a
 * table of cases under both values of the flag; the second checks which value holds when two
 * writes meet on one key.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "libs/qel_common/src/config/settings_maps.h"
#include "src/common/custom_client.h"

namespace libtessavar::common {
namespace {

using qel_common::config::SettingsMap;
namespace config = qel_common::config;

// Every settings map by name, so a case lists only the maps it expects to be non-empty.
std::map<std::string, qel_common::ProcessWide<SettingsMap>*> all_maps() {
  // The names are those the cases use in their expected results. PRESET_VALUES is listed although
  // the function under test does not write it, so that a stray entry there would fail the
  // comparison.
  return {
      {"FORCED_OPTIONS", &config::FORCED_OPTIONS},
      {"FALLBACK_OPTIONS", &config::FALLBACK_OPTIONS},
      {"FORCED_LOCAL_OPTIONS", &config::FORCED_LOCAL_OPTIONS},
      {"FALLBACK_LOCAL_OPTIONS", &config::FALLBACK_LOCAL_OPTIONS},
      {"FORCED_DISPLAY_OPTIONS", &config::FORCED_DISPLAY_OPTIONS},
      {"FALLBACK_DISPLAY_OPTIONS", &config::FALLBACK_DISPLAY_OPTIONS},
      {"DEPLOYMENT_OPTIONS", &config::DEPLOYMENT_OPTIONS},
      {"PRESET_VALUES", &config::PRESET_VALUES},
  };
}

// Comparing this with a case's expected maps checks two things at once: the entries that were
// written, and that the other listed maps stayed empty.
std::map<std::string, SettingsMap> non_empty_maps() {
  std::map<std::string, SettingsMap> out;
  for (const auto& [name, map] : all_maps()) {
    if (auto value = map->get(); !value.empty()) out[name] = value;
  }
  return out;
}

// A member set to std::nullopt stands for a value that was no text, which is how the message
// parser leaves it.
CustomValue object(std::map<std::string, std::optional<std::string>> members) {
  return CustomValue{CustomValue::Kind::Object, "", std::move(members)};
}

TEST(CustomClientSettings, MembersLandByKeyTable) {
  struct Case {
    std::string name;
    CustomValue settings;
    bool override_settings;
    std::map<std::string, SettingsMap> expected;
  };
  // The lookup maps are keyed by the hyphen form alone, so "view_only" misses even though the
  // display table writes the key that way. It is then entered in both spellings into all four
  // maps.
  const SettingsMap view_only_both = {{"view_only", "Y"}, {"view-only", "Y"}};
  const SettingsMap my_key_both = {{"my_key", "1"}, {"my-key", "1"}};
  const Case cases[] = {
      {"server key forced",
       object({{"enable-keyboard", "N"}}),
       true,
       {{"FORCED_OPTIONS", {{"enable-keyboard", "N"}}}}},
      {"display table before local table",
       object({{"touch-mode", "Y"}}),
       false,
       {{"FALLBACK_DISPLAY_OPTIONS", {{"touch-mode", "Y"}}}}},
      {"local key",
       object({{"theme", "dark"}}),
       true,
       {{"FORCED_LOCAL_OPTIONS", {{"theme", "dark"}}}}},
      {"deployment key, either flag",
       object({{"hide-tray", "Y"}}),
       true,
       {{"DEPLOYMENT_OPTIONS", {{"hide-tray", "Y"}}}}},
      {"hyphen form finds the underscore key",
       object({{"view-only", "Y"}}),
       false,
       {{"FALLBACK_DISPLAY_OPTIONS", {{"view_only", "Y"}}}}},
      {"underscore form takes the unknown path",
       object({{"view_only", "Y"}}),
       false,
       {{"FALLBACK_DISPLAY_OPTIONS", view_only_both},
        {"FALLBACK_LOCAL_OPTIONS", view_only_both},
        {"FALLBACK_OPTIONS", view_only_both},
        {"DEPLOYMENT_OPTIONS", view_only_both}}},
      {"unknown key with hyphen",
       object({{"my-key", "1"}}),
       true,
       {{"FORCED_DISPLAY_OPTIONS", my_key_both},
        {"FORCED_LOCAL_OPTIONS", my_key_both},
        {"FORCED_OPTIONS", my_key_both},
        {"DEPLOYMENT_OPTIONS", my_key_both}}},
      {"unknown key without separators",
       object({{"plain", "v"}}),
       false,
       {{"FALLBACK_DISPLAY_OPTIONS", {{"plain", "v"}}},
        {"FALLBACK_LOCAL_OPTIONS", {{"plain", "v"}}},
        {"FALLBACK_OPTIONS", {{"plain", "v"}}},
        {"DEPLOYMENT_OPTIONS", {{"plain", "v"}}}}},
      {"non-text members skipped",
       object({{"enable-audio", std::nullopt}, {"enable-camera", "N"}}),
       false,
       {{"FALLBACK_OPTIONS", {{"enable-camera", "N"}}}}},
      {"not an object", CustomValue{CustomValue::Kind::String, "text", {}}, false, {}},
  };
  LookupMaps maps = build_lookup_maps();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // DEPLOYMENT_OPTIONS is written under either flag, so without this an earlier case's entries
    // would show up in a later one.
    for (const auto& [name, map] : all_maps()) map->set({});
    read_custom_client_advanced_settings(c.settings, maps, c.override_settings);
    EXPECT_EQ(non_empty_maps(), c.expected);
  }
}

TEST(CustomClientSettings, LaterEntriesReplaceEarlierValues) {
  for (const auto& [name, map] : all_maps()) map->set({});
  // Stored beforehand to show that a member replaces a value already in the map.
  config::DEPLOYMENT_OPTIONS.set({{"hide-network-settings", "Y"}});
  // Members are entered in byte order: "x-y" ("-" is 0x2D) before "x_y" ("_" is 0x5F), so the
  // value of the member written with "_" holds for both spellings.
  read_custom_client_advanced_settings(
      object({{"hide-network-settings", "N"}, {"x-y", "1"}, {"x_y", "2"}}), build_lookup_maps(),
      false);
  // "x-y" first puts "1" under both spellings, then "x_y" puts "2" over both. The known key gains
  // no underscore twin, since its table lookup succeeds.
  EXPECT_EQ(config::DEPLOYMENT_OPTIONS.get(),
            (SettingsMap{{"hide-network-settings", "N"}, {"x-y", "2"}, {"x_y", "2"}}));
}

}  // namespace
}  // namespace libtessavar::common
