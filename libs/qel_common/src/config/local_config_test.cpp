/*
 * Checks the text form of the local record and its trip through a file. A sample text and the
 * record it stands for serve as a pair: writing the record must give the text, and reading the
 * text with one value altered must give the record with at most one field changed. The file test
 * adds an unknown key and expects it to be gone after a load and a store.
 */
#include "libs/qel_common/src/config/local_config.h"

#include <gtest/gtest.h>

#include <functional>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/testing/printers.h"
#include "libs/qel_common/src/config/testing/replaced.h"
#include "libs/qel_common/src/config/testing/temp_home.h"

namespace qel_common::config {
namespace {

const std::string LOCAL_TEXT =
    "remote_id = 'r'\n"
    "kb_layout_type = 'iso'\n"
    "size = [\n"
    "    1,\n"
    "    -2,\n"
    "    3,\n"
    "    4,\n"
    "]\n"
    "fav = [\n"
    "    '1',\n"
    "    '2',\n"
    "]\n"
    "\n"
    "[options]\n"
    "lang = ''\n"
    "\n"
    "[ui_flutter]\n"
    "\"a.b\" = 'c'\n";

// Must match LOCAL_TEXT field by field, because the tests compare each with the other.
LocalConfig local_as_written() {
  LocalConfig config;
  config.remote_id = "r";
  config.kb_layout_type = "iso";
  config.size = {1, -2, 3, 4};
  config.fav = {"1", "2"};
  config.options = {{"lang", ""}};
  config.ui_flutter = {{"a.b", "c"}};
  return config;
}

// The text is compared whole, so order, quoting and layout are fixed too; a default record still
// writes its empty values and both table headers.
TEST(LocalConfigToml, Written_HoldsEveryFieldInOrder) {
  EXPECT_EQ(local_as_written().to_toml().value(), LOCAL_TEXT);
  EXPECT_EQ(LocalConfig{}.to_toml().value(),
            "remote_id = ''\n"
            "kb_layout_type = ''\n"
            "size = [\n"
            "    0,\n"
            "    0,\n"
            "    0,\n"
            "    0,\n"
            "]\n"
            "fav = []\n"
            "\n"
            "[options]\n"
            "\n"
            "[ui_flutter]\n");
}

TEST(LocalConfigToml, OneBadValue_GivesThatFieldItsDefaultOnly) {
  const std::string size = "size = [\n    1,\n    -2,\n    3,\n    4,\n]";
  const std::string fav = "fav = [\n    '1',\n    '2',\n]";
  // `from` is the part of LOCAL_TEXT that `to` replaces, and `expect` makes the resulting change
  // to the expected record.
  struct Row {
    const char* what;
    std::string from;
    std::string to;
    std::function<void(LocalConfig&)> expect;
  };
  // One bad element costs the whole field: 2147483648 is one above the int32_t maximum, so all
  // four sizes become 0, not just the last.
  const Row rows[] = {
      {"three sizes", size, "size = [1, 2, 3]", [](LocalConfig& c) { c.size = {}; }},
      {"five sizes", size, "size = [1, 2, 3, 4, 5]", [](LocalConfig& c) { c.size = {}; }},
      {"size beyond 32 bits", size, "size = [1, 2, 3, 2147483648]",
       [](LocalConfig& c) { c.size = {}; }},
      {"a number among favourites", fav, "fav = ['1', 2]", [](LocalConfig& c) { c.fav = {}; }},
      {"favourites not an array", fav, "fav = '1'", [](LocalConfig& c) { c.fav = {}; }},
      {"an option that is a number", "lang = ''", "lang = ''\nn = 1",
       [](LocalConfig& c) { c.options = {}; }},
      {"remote id of another type", "remote_id = 'r'", "remote_id = 1",
       [](LocalConfig& c) { c.remote_id = ""; }},
      {"unknown key", "remote_id = 'r'", "remote_id = 'r'\nRemote_Id = 'x'", [](LocalConfig&) {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto read = LocalConfig::from_toml(testing::replaced(LOCAL_TEXT, row.from, row.to));
    ASSERT_TRUE(read.has_value()) << read.error().message();
    LocalConfig expected = local_as_written();
    row.expect(expected);
    EXPECT_EQ(*read, expected);
  }
}

TEST(LocalConfigFile, StoredThenLoaded_DropsUnknownKeys) {
  testing::TempHome home;
  // Nothing has been written in the temporary home yet, so the load gives the defaults.
  EXPECT_EQ(LocalConfig::load(), LocalConfig{});
  auto path = Config::file_("_local");
  // The extra key goes in front because, after a table header, TOML would make it part of that
  // table.
  home.folder().write(path.lexically_relative(home.dir()), "extra = 1\n" + LOCAL_TEXT);
  LocalConfig loaded = LocalConfig::load();
  EXPECT_EQ(loaded, local_as_written());
  loaded.store();
  EXPECT_EQ(home.folder().read(path.lexically_relative(home.dir())), LOCAL_TEXT);
}

}  // namespace
}  // namespace qel_common::config
