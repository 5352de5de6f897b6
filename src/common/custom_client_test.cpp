#include "src/common/custom_client.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "libs/hostos/testing/fake_process.h"
#include "libs/hostos/testing/fixed_command_line.h"
#include "libs/hostos/testing/override.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/config/testing/temp_home.h"
#include "libs/qel_common/src/log/start_file_logger.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/testing/temp_dir.h"
#include "src/common/app_name.h"
#include "src/common/testing/custom_client_signer.h"
#include "src/common/username.h"

namespace libtessavar::common {
namespace {

namespace config = qel_common::config;
using config::SettingsMap;

// What DEPLOYMENT_OPTIONS holds after load_custom_client when no file changes it; tests that apply
// a file start from this and alter single entries.
const SettingsMap BUILT_IN_DEPLOYMENT = {{"hide-network-settings", "Y"},
                                         {"hide-2fa-settings", "Y"},
                                         {"disable-change-id", "Y"},
                                         {"hide-insecure-tls-fallback", "Y"}};

class CustomClientTest : public ::testing::Test {
 protected:
  testing::CustomClientSigner signer;
  qel_common::log::testing::CaptureLog capture;
};

TEST_F(CustomClientTest, FailedChecks_LogTheirTextAndApplyNothing) {
  testing::CustomClientSigner other;
  const std::string valid = R"({"app-name":"Renamed","password":"p"})";
  struct Case {
    std::string name;
    std::string text;
    std::string public_key;
    std::string error;
  };
  std::string signed_valid = signer.sign(valid);
  // The cases end in four errors: decoding the text, reading the key, checking the signature and
  // parsing the JSON. The parse cases are signed with the matching key, as otherwise the signature
  // check would fail first and hide the parse error. "AAAA" is sound base64 but decodes to just
  // three bytes.
  const Case cases[] = {
      {"not base64", "not base64!", signer.public_key(), "Failed to decode custom client config"},
      {"line break inside", signed_valid.substr(0, 20) + "\n" + signed_valid.substr(20),
       signer.public_key(), "Failed to decode custom client config"},
      {"missing padding", signed_valid.substr(0, signed_valid.find('=')), signer.public_key(),
       "Failed to decode custom client config"},
      {"key of 31 bytes", signed_valid, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==",
       "Failed to parse public key of custom client"},
      {"key not base64", signed_valid, "?", "Failed to parse public key of custom client"},
      {"signed with another key", other.sign(valid), signer.public_key(),
       "Failed to dec custom client config"},
      // The build's key must be a well-formed key, or no deployment's file could ever verify.
      {"test file, built-in key", signed_valid, std::string(CUSTOM_CLIENT_PUBLIC_KEY),
       "Failed to dec custom client config"},
      {"shorter than a signature", "AAAA", signer.public_key(),
       "Failed to dec custom client config"},
      {"array", signer.sign(R"(["app-name","Renamed"])"), signer.public_key(),
       "Failed to parse custom client config"},
      {"trailing text", signer.sign(valid + " x"), signer.public_key(),
       "Failed to parse custom client config"},
      {"not UTF-8", signer.sign("{\"app-name\":\"\xFF\"}"), signer.public_key(),
       "Failed to parse custom client config"},
      {"128 levels deep",
       signer.sign(R"({"deep":)" + std::string(127, '[') + std::string(127, ']') + "}"),
       signer.public_key(), "Failed to parse custom client config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture lasts for the whole test, so earlier messages would break the check for exactly
    // one message below.
    capture.clear();
    // Known values to compare with afterwards: the valid JSON would change both the name and the
    // preset values if a failed check let it through.
    config::APP_NAME.set("VintORAL");
    config::PRESET_VALUES.set({});
    read_custom_client(c.text, c.public_key);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{c.error});
    EXPECT_EQ(capture.records()[0].target, "libtessavar::common");
    EXPECT_EQ(config::APP_NAME.get(), "VintORAL");
    EXPECT_TRUE(config::PRESET_VALUES.get().empty());
  }
}

TEST_F(CustomClientTest, ValidFile_AppliesEveryPart) {
  // With the enclosing object these 126 arrays make 127 levels, the deepest nesting the parser
  // accepts. The failing case above uses 127 arrays, which makes 128.
  const std::string deepest_allowed = std::string(126, '[') + std::string(126, ']');
  read_custom_client(signer.sign(R"({
    "app-name": "Renamed",
    "password": "secret",
    "number": 5,
    "nested": {"a": "b"},
    "deep": )" + deepest_allowed +
                                 R"(,
    "default-settings": {"touch-mode": "Y", "enable-audio": 1},
    "override-settings": {"enable-keyboard": "N"}
  })"),
                     signer.public_key());
  EXPECT_TRUE(capture.messages().empty());
  EXPECT_EQ(config::APP_NAME.get(), "Renamed");
  // Only the text member "password" arrives here. The number, the unknown object and the nested
  // arrays are dropped, and "app-name" goes to APP_NAME instead.
  EXPECT_EQ(config::PRESET_VALUES.get(), (SettingsMap{{"password", "secret"}}));
  EXPECT_EQ(config::FALLBACK_DISPLAY_OPTIONS.get(), (SettingsMap{{"touch-mode", "Y"}}));
  EXPECT_EQ(config::FORCED_OPTIONS.get(), (SettingsMap{{"enable-keyboard", "N"}}));
  // "enable-audio" has a number as its value and is skipped; "touch-mode" is found in the display
  // table, so it is not spread over the other maps.
  EXPECT_TRUE(config::FALLBACK_OPTIONS.get().empty());
}

TEST_F(CustomClientTest, AppName_TakenOnlyWhenItsLastValueIsText) {
  struct Case {
    std::string json;
    std::string expected;
  };
  // An empty text still counts as a name. With a repeated key the later value replaces the earlier
  // one whatever its type, so a closing null leaves the name as it was instead of falling back to
  // "Text".
  const Case cases[] = {
      {R"({"app-name":""})", ""},
      {R"({"app-name":7})", "VintORAL"},
      {R"({"app-name":"First","app-name":"Second"})", "Second"},
      {R"({"app-name":"Text","app-name":null})", "VintORAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    config::APP_NAME.set("VintORAL");
    read_custom_client(signer.sign(c.json), signer.public_key());
    EXPECT_EQ(config::APP_NAME.get(), c.expected);
    EXPECT_TRUE(config::PRESET_VALUES.get().empty());
  }
}

class LoadCustomClientTest : public CustomClientTest {
 protected:
  // Creating the executable also creates its folder, and a path through "MacOS/.." resolves only
  // while that folder exists.
  void SetUp() override { dir.write("MacOS/service", ""); }

  // Must stay declared before process, whose initialiser calls dir.path(): members are initialised
  // in order of declaration.
  qel_common::testing::TempDir dir;
  // The executable sits in <dir>/MacOS, so the file is <dir>/MacOS/../Resources/custom.txt.
  hostos::testing::Override<hostos::Process> process{std::make_unique<hostos::testing::FakeProcess>(
      ::getpid(), 1, dir.path() / "MacOS" / "service")};
};

TEST_F(LoadCustomClientTest, NoFile_OnlyTheBuiltInEntries) {
  load_custom_client(signer.public_key());
  EXPECT_TRUE(capture.messages().empty());
  EXPECT_EQ(config::DEPLOYMENT_OPTIONS.get(), BUILT_IN_DEPLOYMENT);
  // The one built-in entry outside DEPLOYMENT_OPTIONS; the loop below checks that the remaining
  // maps are empty.
  EXPECT_EQ(config::FORCED_LOCAL_OPTIONS.get(),
            (SettingsMap{{"allow-insecure-tls-fallback", "N"}}));
  for (auto* map : {&config::FORCED_OPTIONS, &config::FALLBACK_OPTIONS,
                    &config::FALLBACK_LOCAL_OPTIONS, &config::FORCED_DISPLAY_OPTIONS,
                    &config::FALLBACK_DISPLAY_OPTIONS, &config::PRESET_VALUES}) {
    EXPECT_TRUE(map->get().empty());
  }
}

TEST_F(LoadCustomClientTest, FileWithSurroundingWhiteSpace_IsApplied) {
  // The decoder refuses a line break inside the text, so the white space around it has to be gone
  // before decoding.
  dir.write(
      "Resources/custom.txt",
      "\n  " + signer.sign(R"({"default-settings":{"hide-network-settings":"N"}})") + " \r\n");
  load_custom_client(signer.public_key());
  EXPECT_TRUE(capture.messages().empty());
  SettingsMap expected = BUILT_IN_DEPLOYMENT;
  // The file's value wins over the built-in "Y", while the other three built-in entries stay.
  expected["hide-network-settings"] = "N";
  EXPECT_EQ(config::DEPLOYMENT_OPTIONS.get(), expected);
}

TEST_F(LoadCustomClientTest, FileNotUtf8_IsNotRead) {
  // The byte 0xFF occurs nowhere in valid UTF-8, so the failure is logged as one of reading and
  // not of decoding. The built-in entries are made all the same.
  dir.write("Resources/custom.txt", "\xFF");
  load_custom_client(signer.public_key());
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Failed to read custom client config"});
  EXPECT_EQ(config::DEPLOYMENT_OPTIONS.get(), BUILT_IN_DEPLOYMENT);
}

TEST_F(LoadCustomClientTest, FolderInPlaceOfTheFile_IsSilentlyIgnored) {
  // A folder of that name counts as no file at all: unlike unreadable content, it logs nothing.
  std::filesystem::create_directories(dir.path() / "Resources" / "custom.txt");
  load_custom_client(signer.public_key());
  EXPECT_TRUE(capture.messages().empty());
  EXPECT_EQ(config::DEPLOYMENT_OPTIONS.get(), BUILT_IN_DEPLOYMENT);
}

// The start-up order: the customisation renames the application before logging exists, so
// the log files go to the renamed application's folder.
TEST(CustomClientStartUp, AppNameFromTheFile_PlacesTheLogFiles) {
  qel_common::config::testing::TempHome home;
  qel_common::testing::TempDir bundle;
  hostos::testing::Override<hostos::Process> process(std::make_unique<hostos::testing::FakeProcess>(
      ::getpid(), 1, bundle.path() / "MacOS" / "service"));
  hostos::testing::FixedCommandLine args({(bundle.path() / "MacOS" / "service").string()});
  testing::CustomClientSigner signer;
  bundle.write("MacOS/service", "");
  bundle.write("Resources/custom.txt", signer.sign(R"({"app-name":"Renamed"})"));

  load_custom_client(signer.public_key());
  EXPECT_TRUE(is_custom_client());
  ASSERT_NE(qel_common::log::start_file_logger(qel_common::config::Config::log_path(), "service"),
            nullptr);
  QEL_INFO("libtessavar::platform::macos", "Username: {}", username());

  std::string text = home.folder().read("Library/Logs/Renamed/service/service_rCURRENT.log");
  EXPECT_TRUE(text.ends_with("] Username: tester\n")) << text;
}

}  // namespace
}  // namespace libtessavar::common
