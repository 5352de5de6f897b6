/*
 * Follows a record through `HwCodecConfig::set` into the process-wide state, the record file and
 * the log. The fixture points the configuration at a temporary home, captures log output and
 * starts with nothing accepted, so a test sees only what its own calls did. The file's bytes are
 * compared whole, which makes any change to the pretty JSON or its escaping show up here.
 */
#include "libs/lumbra/src/common/hwcodec/hwcodec_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/testing/temp_home.h"
#include "libs/qel_common/src/log/testing/capture.h"

namespace lumbra::common::hwcodec {
namespace {

namespace fs = std::filesystem;
using qel_common::config::Config;
using qel_common::log::Level;

// The default record as its file holds it: the JSON is one quoted value, so its line breaks and
// quotes are escaped in the file, and escaped once more in this literal. Only the last newline is
// a real one.
constexpr char DEFAULT_FILE[] =
    "config = \"{\\n  \\\"signature\\\": 0,\\n  \\\"ram_encode\\\": [],\\n"
    "  \\\"ram_decode\\\": []\\n}\"\n";

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison.
std::string file_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Starts each test with no record accepted, and puts the process-wide state back afterwards.
class HwCodecState : public ::testing::Test {
 protected:
  HwCodecState() {
    // Reports a path outside the temporary home, where the tests would write over real settings.
    EXPECT_TRUE(file.native().starts_with(home.dir().native()));
    HWCODEC_CONFIG_CACHE.set(std::nullopt);
    HWCODEC_CONFIG_RECEIVED.set(false);
  }
  ~HwCodecState() override {
    HWCODEC_CONFIG_CACHE.set(saved_cache_);
    HWCODEC_CONFIG_RECEIVED.set(saved_received_);
  }

  // First: every path below is inside it.
  qel_common::config::testing::TempHome home;
  const fs::path file = Config::file_("_hwcodec");
  qel_common::log::testing::CaptureLog log;

 private:
  // Member initialisers run before the constructor's body, so these two hold the state from before
  // it is cleared.
  std::optional<HwCodecConfig> saved_cache_ = HWCODEC_CONFIG_CACHE.get();
  bool saved_received_ = HWCODEC_CONFIG_RECEIVED.get();
};

TEST_F(HwCodecState, NothingSet_GivesNothing) {
  EXPECT_FALSE(HwCodecConfig::already_set());
  EXPECT_EQ(HwCodecConfig::get_set_value(), std::nullopt);
  // Asking for the record must not create its file.
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(HwCodecState, TextWithoutARecord_IsAcceptedAsTheDefault) {
  // The last text lacks only the codec's "priority", yet the whole record is refused: the
  // signature 3 must not survive into the stored default.
  const char* texts[] = {
      "{}",
      "not json",
      "",
      R"({"signature":3,"ram_encode":[{"name":"a","format":"H264","hwdevice":"AV_HWDEVICE_TYPE_NONE"}]})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    HWCODEC_CONFIG_CACHE.set(HwCodecConfig{99, {}, {}});  // replaced by the default
    HwCodecConfig::set(text);
    EXPECT_TRUE(HwCodecConfig::already_set());
    EXPECT_EQ(HwCodecConfig::get_set_value(), HwCodecConfig{});
    EXPECT_EQ(file_text(file), DEFAULT_FILE);
  }
}

TEST_F(HwCodecState, Record_IsStoredAsPrettyJsonInItsOwnFileAndHandedOut) {
  // The codec comes as an array and "ram_decode" is missing, while the file below has named fields
  // and all three members: the file is written from the parsed record, not copied from the text.
  const std::string text =
      R"({"signature":42,"ram_encode":[["h265_vt","H265",1,"AV_HWDEVICE_TYPE_VIDEOTOOLBOX"]]})";
  HwCodecConfig::set(text);

  const HwCodecConfig expected{
      42,
      {{"h265_vt", std::nullopt, DataFormat::H265, 1, HwDeviceType::AV_HWDEVICE_TYPE_VIDEOTOOLBOX}},
      {}};
  EXPECT_EQ(HwCodecConfig::get_set_value(), expected);
  EXPECT_EQ(file.filename(), "VintORAL_hwcodec.toml");
  EXPECT_EQ(file_text(file),
            "config = \"{\\n  \\\"signature\\\": 42,\\n  \\\"ram_encode\\\": [\\n    {\\n"
            "      \\\"name\\\": \\\"h265_vt\\\",\\n      \\\"format\\\": \\\"H265\\\",\\n"
            "      \\\"priority\\\": 1,\\n"
            "      \\\"hwdevice\\\": \\\"AV_HWDEVICE_TYPE_VIDEOTOOLBOX\\\"\\n    }\\n  ],\\n"
            "  \\\"ram_decode\\\": []\\n}\"\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask keeps the permission and special bits and drops the file type; 0600 lets only the
  // owner read and write.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // Nothing but the record file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

  auto records = log.records();
  // `set` logs one line at Info and then the full record at Debug; a store that succeeds adds no
  // line of its own.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].target, "lumbra::common::hwcodec");
  EXPECT_EQ(records[0].level, Level::Info);
  EXPECT_EQ(records[0].message, "set hwcodec config");
  EXPECT_EQ(records[1].level, Level::Debug);
  EXPECT_EQ(records[1].message, expected.debug_text());

  // A later record replaces the earlier one.
  HwCodecConfig::set(R"([7])");
  // The encoder list is gone too: a new record replaces the old one whole and is not merged into
  // it. The outer parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ(HwCodecConfig::get_set_value(), (HwCodecConfig{7, {}, {}}));
}

TEST_F(HwCodecState, StoreFailure_IsLoggedAndTheRecordAcceptedAllTheSame) {
  fs::create_directories(file);  // a folder where the file belongs: the rename fails
  HwCodecConfig::set(R"({"signature":5})");

  // `set` updates the state after the write whatever became of it, so the record is handed out
  // even when it could not be stored.
  EXPECT_EQ(HwCodecConfig::get_set_value(), (HwCodecConfig{5, {}, {}}));
  bool logged = false;
  // Searched for rather than taken by position, because the lines `set` logs itself are captured
  // as well.
  for (const auto& record : log.records()) {
    if (record.level == Level::Error && record.target == "qel_common::config" &&
        record.message.starts_with("Failed to store _hwcodec config: ")) {
      logged = true;
    }
  }
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace lumbra::common::hwcodec
