#include "libs/qel_common/src/config/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/local_config.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/config/testing/printers.h"

namespace qel_common::config {
namespace {

using testing::record_file_inode;

// One key's three layers; an absent layer is nullopt.
struct Layers {
  // An empty text is a present layer with an empty value, which differs from nullopt.
  std::optional<std::string> forced;
  std::optional<std::string> stored;
  std::optional<std::string> fallback;
};

class OptionLayers : public ::testing::Test {
 protected:
  // Puts `layers` into the main option maps and the stored Config2 under `key`.
  void put(const std::string& key, const Layers& layers) {
    // An absent forced or default layer leaves its map as it was instead of removing the key, so
    // each case uses a key of its own.
    if (layers.forced) FORCED_OPTIONS.write([&](SettingsMap& map) { map[key] = *layers.forced; });
    if (layers.fallback) {
      FALLBACK_OPTIONS.write([&](SettingsMap& map) { map[key] = *layers.fallback; });
    }
    // Changes one key in a copy of the whole record and sets it back, so the keys of earlier cases
    // stay stored.
    Config2 record = Config2::get();
    if (layers.stored) {
      record.options.set(key, *layers.stored);
    } else {
      record.options.erase(key);
    }
    Config2::set(record);
  }

  testing::FakeDevice device;
};

TEST_F(OptionLayers, GetOption_TakesForcedThenStoredThenDefault) {
  struct Case {
    std::string key;
    Layers layers;
    std::string expected;
  };
  const Case cases[] = {
      {"all-three", {"forced", "stored", "default"}, "forced"},
      // A forced empty value still wins over both other layers.
      {"forced-empty", {"", "stored", "default"}, ""},
      {"stored-and-default", {std::nullopt, "stored", "default"}, "stored"},
      {"stored-empty", {std::nullopt, "", "default"}, ""},
      {"default-only", {std::nullopt, std::nullopt, "default"}, "default"},
      {"absent", {}, ""},
  };
  // All keys are put in before the merge, so each is checked with the others present.
  for (const Case& c : cases) put(c.key, c.layers);
  SettingsMap merged = Config::get_options();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Config::get_option(c.key), c.expected);
    // get_option gives "" both for an absent key and for an empty value; only the count in the
    // merged map tells them apart. Indexing the map here would insert the key.
    if (c.key == "absent") {
      EXPECT_EQ(merged.count(c.key), 0u);
    } else {
      EXPECT_EQ(merged[c.key], c.expected);
    }
  }
}

TEST_F(OptionLayers, InsecureTlsFallback_IsAllowedOnlyByExactlyY) {
  // Layers: forced, stored, default.
  const std::pair<Layers, bool> rows[] = {
      {{std::nullopt, std::nullopt, std::nullopt}, false},
      {{"Y", std::nullopt, std::nullopt}, true},
      {{std::nullopt, "Y", std::nullopt}, true},
      {{std::nullopt, std::nullopt, "Y"}, true},
      {{"N", "Y", std::nullopt}, false},
      {{std::nullopt, "y", std::nullopt}, false},
      {{std::nullopt, "Y ", std::nullopt}, false},
      {{std::nullopt, "YES", std::nullopt}, false},
  };
  for (const auto& [layers, allowed] : rows) {
    SCOPED_TRACE(layers.forced.value_or("-") + "/" + layers.stored.value_or("-") + "/" +
                 layers.fallback.value_or("-"));
    for (auto* map : {&FORCED_OPTIONS, &FALLBACK_OPTIONS}) {
      map->write([](SettingsMap& held) { held.erase("allow-insecure-tls-fallback"); });
    }
    put("allow-insecure-tls-fallback", layers);
    EXPECT_EQ(Config::is_insecure_tls_fallback_allowed(), allowed);
  }
}

TEST_F(OptionLayers, SetOption_StoresOnlyWhatMayBeSavedAndWritesOnlyOnChange) {
  struct Case {
    std::string key;
    Layers before;
    std::string value;
    // nullopt means that the key must be gone from the stored layer.
    std::optional<std::string> stored_after;
    bool written;
    std::string in_force;
  };
  // A refused or empty value turns into an erase, and the file is written only if that erase found
  // something. So "default-removes" writes, as "v" was stored, while "default-not-stored" does
  // not. After "empty-removes" the default "d" is in force again.
  const Case cases[] = {
      {"new-value", {}, "v", "v", true, "v"},
      {"same-value", {std::nullopt, "v", std::nullopt}, "v", "v", false, "v"},
      {"changed-value", {std::nullopt, "v", std::nullopt}, "w", "w", true, "w"},
      {"empty-removes", {std::nullopt, "v", "d"}, "", std::nullopt, true, "d"},
      {"empty-not-stored", {}, "", std::nullopt, false, ""},
      {"default-removes", {std::nullopt, "v", "d"}, "d", std::nullopt, true, "d"},
      {"default-not-stored", {std::nullopt, std::nullopt, "d"}, "d", std::nullopt, false, "d"},
      {"forced-removes", {"f", "v", std::nullopt}, "w", std::nullopt, true, "f"},
      {"forced-not-stored", {"f", std::nullopt, std::nullopt}, "w", std::nullopt, false, "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    put(c.key, c.before);
    // Taken after put, which sets the record itself, so that only the call below can account for a
    // difference.
    ino_t before = record_file_inode("2");

    Config::set_option(c.key, c.value);

    EXPECT_EQ(record_file_inode("2") != before, c.written);
    // Loading the record back also shows a change that was made in memory but not stored.
    OptionMap in_file = Config::load_<Config2>("2").options;
    OptionMap in_memory = Config2::get().options;
    EXPECT_EQ(in_memory, in_file);
    if (c.stored_after) {
      EXPECT_EQ(in_memory.find(c.key), *c.stored_after);
    } else {
      EXPECT_FALSE(in_memory.find(c.key));
    }
    EXPECT_EQ(Config::get_option(c.key), c.in_force);
  }
}

TEST_F(OptionLayers, SetOptions_KeepsEmptyValuesAndDropsWhatMayNotBeSaved) {
  put("forced", {"f", std::nullopt, std::nullopt});
  put("defaulted", {std::nullopt, std::nullopt, "d"});
  put("emptied", {std::nullopt, std::nullopt, "d"});
  put("dropped", {std::nullopt, "old", std::nullopt});

  // Replaces the whole stored layer, so "dropped" goes because it is not listed. "forced" and
  // "defaulted" are filtered out by the saving rule, while "emptied" passes it, since "" differs
  // from the default "d".
  Config::set_options({{"forced", "x"}, {"defaulted", "d"}, {"emptied", ""}, {"kept", "k"}});

  OptionMap expected = {{"emptied", ""}, {"kept", "k"}};
  EXPECT_EQ(Config2::get().options, expected);
  EXPECT_EQ(Config::load_<Config2>("2").options, expected);
  // The stored empty text beats the default; set_option with "" would bring the default back.
  EXPECT_EQ(Config::get_option("emptied"), "");
  Config::set_option("emptied", "");
  EXPECT_EQ(Config::get_option("emptied"), "d");

  ino_t before = record_file_inode("2");
  // Filtering leaves only "kept" with "k", which is what is already stored, so the equality check
  // skips the write.
  Config::set_options({{"kept", "k"}, {"forced", "y"}});
  EXPECT_EQ(record_file_inode("2"), before);
}

class LocalOptions : public ::testing::Test {
 protected:
  testing::FakeDevice device;
};

TEST_F(LocalOptions, LangDefault_StoresEmptyAndRewritesTheFileEveryTime) {
  // The default "fr" makes the later check meaningful: if "lang" were erased instead of stored
  // empty, "fr" would be in force.
  FALLBACK_LOCAL_OPTIONS.set({{"lang", "fr"}});
  EXPECT_EQ(record_file_inode("_local"), 0u);

  LocalConfig::set_option("lang", "default");
  ino_t first = record_file_inode("_local");
  EXPECT_NE(first, 0u);
  LocalConfig::set_option("lang", "default");
  // Setting the empty text again changes nothing in the table; the "lang" branch reports a change
  // regardless, which forces the store.
  EXPECT_NE(record_file_inode("_local"), first);

  EXPECT_EQ(LocalConfig::get_option("lang"), "");
  OptionMap expected = {{"lang", ""}};
  EXPECT_EQ(LocalConfig::load().options, expected);
}

TEST_F(LocalOptions, SetOption_FollowsTheSavingRuleOfTheLocalMaps) {
  FORCED_LOCAL_OPTIONS.set({{"forced", "f"}, {"lang", "de"}});
  FALLBACK_LOCAL_OPTIONS.set({{"theme", "dark"}});
  // The main option maps do not apply to local options.
  FORCED_OPTIONS.set({{"theme", "main"}});

  LocalConfig::set_option("theme", "light");
  EXPECT_EQ(LocalConfig::get_option("theme"), "light");
  // Equal to the local default, so the stored "light" is erased and the value comes from the
  // default layer.
  LocalConfig::set_option("theme", "dark");
  EXPECT_FALSE(LocalConfig::load().options.find("theme"));
  EXPECT_EQ(LocalConfig::get_option("theme"), "dark");

  // The file exists by now from the "theme" changes. Both calls below end in erasing a key that
  // was not stored, which reports no change.
  ino_t before = record_file_inode("_local");
  LocalConfig::set_option("forced", "x");
  LocalConfig::set_option("lang", "default");  // forced: the "lang" rule does not apply
  EXPECT_EQ(record_file_inode("_local"), before);
  EXPECT_EQ(LocalConfig::get_option("forced"), "f");
  EXPECT_EQ(LocalConfig::get_option("lang"), "de");
}

}  // namespace
}  // namespace qel_common::config
