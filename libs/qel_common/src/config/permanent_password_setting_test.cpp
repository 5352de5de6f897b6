/*
 * Exercises setting, clearing and reading the permanent password, its preset and its salt through
 * the static `Config` members, on a fake device. `hold` plants a storage and a salt in the
 * process-wide record, presets and deployment switches go into their own maps, and results are
 * read back from memory or from the file. The inode of the record file tells whether a call wrote:
 * it changes with a write and stays when the call returns early. Since the held record carries
 * over from one table case to the next, each case plants its own start values.
 */
#include "libs/qel_common/src/config/permanent_password_setting.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "libs/qel_common/src/base64.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/permanent_password.h"
#include "libs/qel_common/src/config/settings_maps.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/config/trusted_devices.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/password_security.h"
#include "libs/qel_common/src/sealed_box.h"

namespace qel_common::config {
namespace {

using permanent_password::compute_permanent_password_h1;
using permanent_password::decode_permanent_password_h1_from_storage;
using permanent_password::encode_hashed_storage;
using testing::record_file_inode;

constexpr std::string_view HASHED_PRESET_SALT = "preset salt";

// The form a preset takes when it comes with a salt: the bare inner text, not sealed and without a
// "01" in front.
std::string hashed_preset(std::string_view password) {
  return "00" + base64::encode(compute_permanent_password_h1(password, HASHED_PRESET_SALT));
}

bool only_from(std::string_view text, std::string_view chars) {
  return text.find_first_not_of(chars) == std::string_view::npos;
}

TEST(AutoPassword, HasTheLengthAndCharactersAskedFor) {
  for (size_t length : {1u, 6u, 32u}) {
    SCOPED_TRACE(length);
    std::string text = Config::get_auto_password_with_chars(length, PASSWORD_CHARS);
    EXPECT_EQ(text.size(), length);
    EXPECT_TRUE(only_from(text, PASSWORD_CHARS));
  }
  // With one character in the set every draw leaves remainder 0, so the text is fully determined.
  EXPECT_EQ(Config::get_auto_password_with_chars(5, "x"), "xxxxx");
  std::set<std::string> drawn;
  // Two letters over 32 places give 2^32 texts. Among 20 draws there are 190 pairs, so a chance
  // repeat happens about once in 22 million runs.
  for (int i = 0; i < 20; ++i) drawn.insert(Config::get_auto_password_with_chars(32, "ab"));
  EXPECT_EQ(drawn.size(), 20u);
}

class PermanentPasswordSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    // Doing this first keeps that write out of the inode comparisons in the tests.
    Config::get();  // the first use generates and stores an id
  }

  // Puts `storage` and `salt` into the process-wide record (the file may hold them otherwise).
  void hold(std::string storage, std::string salt) {
    // Starts from a copy of the held record, so the id and the other fields survive when the whole
    // record is set again.
    Config record = Config::get();
    record.password = std::move(storage);
    record.salt = std::move(salt);
    Config::set(record);
  }

  void trust_a_device() {
    Config::set_trusted_devices({{{1}, INT64_MAX, "1", "n", "p"}});
    // Without a device in the list beforehand, a later check that the list is empty would prove
    // nothing.
    ASSERT_EQ(Config::get_trusted_devices().size(), 1u);
  }

  testing::FakeDevice device;
  log::testing::CaptureLog capture{log::Level::Info};
};

TEST_F(PermanentPasswordSetting, SameNonEmptyPasswordTwice_StoresTwoHashedFormsAndClearsDevices) {
  std::vector<std::string> storages;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    trust_a_device();
    // Taken after the device was trusted, so that a write made by that step cannot pass for the
    // one under test.
    ino_t before = record_file_inode("");

    EXPECT_TRUE(Config::set_permanent_password("secret"));

    EXPECT_NE(record_file_inode(""), before);
    EXPECT_TRUE(Config::get_trusted_devices().empty());
    auto [storage, salt] = Config::get_local_permanent_password_storage_and_salt();
    // The first round generates the salt because none is held; the second finds it and keeps it.
    EXPECT_EQ(salt.size(), SALT_LENGTH);
    EXPECT_TRUE(only_from(salt, PASSWORD_CHARS));
    EXPECT_EQ(decode_permanent_password_h1_from_storage(storage),
              compute_permanent_password_h1("secret", salt));
    // Reads the record from the file, so this checks what was written and not just what is held in
    // memory.
    Config in_file = Config::load_<Config>("");
    EXPECT_EQ(in_file.password, storage);  // the hashed form is written as held
    EXPECT_EQ(in_file.salt, salt);
    storages.push_back(storage);
  }
  // Password and salt, and therefore h1, are the same in both rounds; the texts differ only
  // through the randomised sealing. That difference is why setting the same password again still
  // writes and still clears the devices.
  EXPECT_NE(storages[0], storages[1]);
  EXPECT_TRUE(Config::has_permanent_password());
}

TEST_F(PermanentPasswordSetting, EmptyPassword_ClearsAStorageAndStoresNothingWhenThereIsNone) {
  ino_t before = record_file_inode("");
  // The new storage is empty like the held one, so the call returns before it writes.
  EXPECT_TRUE(Config::set_permanent_password(""));
  EXPECT_EQ(record_file_inode(""), before);

  ASSERT_TRUE(Config::set_permanent_password("secret"));
  // Has to follow the password change, which itself empties the device list.
  trust_a_device();
  EXPECT_TRUE(Config::set_permanent_password(""));
  EXPECT_EQ(Config::get_local_permanent_password_storage_and_salt().first, "");
  EXPECT_EQ(Config::load_<Config>("").password, "");
  EXPECT_TRUE(Config::get_trusted_devices().empty());
  // With an empty storage the answer depends on the preset, and none is set here.
  EXPECT_FALSE(Config::has_permanent_password());
}

TEST_F(PermanentPasswordSetting, DisableSwitch_RefusesEveryChangeOnlyForExactlyY) {
  hold("old", "salt");
  struct Case {
    std::string value;
    bool refused;
  };
  const Case cases[] = {{"Y", true}, {"y", false}, {"", false}, {"YES", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    DEPLOYMENT_OPTIONS.set({{"disable-change-permanent-password", c.value}});
    EXPECT_EQ(Config::is_disable_change_permanent_password(), c.refused);
    for (std::string_view password : {"", "new"}) {
      // The accepted calls replace the storage, so each password needs "old" planted again.
      hold("old", "salt");
      EXPECT_EQ(Config::set_permanent_password(password), !c.refused);
      // One comparison covers both outcomes: a refused call leaves "old", while an accepted one
      // leaves either an empty storage or a hashed one.
      EXPECT_EQ(Config::get().password == "old", c.refused);
    }
  }
}

TEST_F(PermanentPasswordSetting, PresetPassword_IsKeptWhileNothingIsStoredLocally) {
  struct Case {
    std::string name;
    SettingsMap presets;
    std::string local_storage;
    std::string password;
    bool stored;  // a local storage was written
  };
  const SettingsMap plain = {{"password", "preset"}};
  const SettingsMap hashed = {{"password", hashed_preset("preset")},
                              {"salt", std::string(HASHED_PRESET_SALT)}};
  // A salt makes the preset count as hashed. "preset" does not start with "00", so nothing can
  // match it, and even the identical text is stored as a new local password.
  const SettingsMap not_a_hash = {{"password", "preset"}, {"salt", "s"}};
  // The preset is kept only if it matches and nothing is stored locally. Typing the text of the
  // hashed preset does not match, because the typed text is hashed first; it is stored like any
  // other password.
  const Case cases[] = {
      {"plain preset given", plain, "", "preset", false},
      {"other password", plain, "", "other", true},
      {"plain preset while a local storage exists", plain, "local", "preset", true},
      {"hashed preset given", hashed, "", "preset", false},
      {"hashed preset compared as text", hashed, "", hashed_preset("preset"), true},
      {"salted preset that is no hash", not_a_hash, "", "preset", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PRESET_VALUES.set(c.presets);
    hold(c.local_storage, "");
    // Returns true whether the preset was kept or a storage was written, so only the storage can
    // show which of the two happened.
    EXPECT_TRUE(Config::set_permanent_password(c.password));
    std::string storage = Config::get_local_permanent_password_storage_and_salt().first;
    EXPECT_EQ(storage != c.local_storage, c.stored);
  }
}

TEST_F(PermanentPasswordSetting, PresetAndLocalStorage_DecideWhichPasswordIsUsable) {
  struct Case {
    std::string name;
    SettingsMap presets;
    std::string storage;
    std::string salt;
    bool usable_preset;
    bool using_preset;
    bool has_password;
  };
  const SettingsMap plain = {{"password", "preset"}};
  // The hash was made with another salt than "s". That does not matter here, because usability
  // looks at the form of the preset and not at whether a password would match.
  const SettingsMap hashed = {{"password", hashed_preset("preset")}, {"salt", "s"}};
  // One byte short of an h1, so the text decodes as base64 but fails the length check.
  const SettingsMap short_hash = {{"password", "00" + base64::encode(std::vector<uint8_t>(31))},
                                  {"salt", "s"}};
  // Any local storage takes precedence over the preset, even an unusable one: in the last case the
  // preset is usable, but the local hash lacks its salt, so there is no usable password at all.
  const Case cases[] = {
      {"nothing", {}, "", "", false, false, false},
      {"plain preset", plain, "", "", true, true, true},
      {"hashed preset", hashed, "", "", true, true, true},
      {"31-byte hash", short_hash, "", "", false, false, false},
      {"salt without password", {{"salt", "s"}}, "", "", false, false, false},
      {"local plain beside a preset", plain, "local", "", true, false, true},
      {"local hash with its salt",
       {},
       encode_hashed_storage("pw", "salt"),
       "salt",
       false,
       false,
       true},
      {"local hash without a salt", plain, encode_hashed_storage("pw", "salt"), "", true, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PRESET_VALUES.set(c.presets);
    hold(c.storage, c.salt);
    EXPECT_EQ(Config::has_usable_preset_password(), c.usable_preset);
    EXPECT_EQ(Config::is_using_preset_password(), c.using_preset);
    EXPECT_EQ(Config::has_permanent_password(), c.has_password);
  }
  PRESET_VALUES.set({{"password", "p"}, {"salt", "s"}, {"other", "o"}});
  auto [preset_password, preset_salt] = Config::get_preset_password_storage_and_salt();
  EXPECT_EQ(preset_password, "p");
  EXPECT_EQ(preset_salt, "s");
}

TEST_F(PermanentPasswordSetting, SetSalt_IsRefusedWhileAStorageDependsOnANonEmptySalt) {
  // A key other than this device's, so the text sealed with it below looks like a "00" storage but
  // does not open here.
  sealed_box::SealingKey foreign_key(std::vector<uint8_t>(32, 0x99));
  std::string foreign_sealed =
      "00" + base64::encode(sealed_box::seal(std::vector<uint8_t>{'p', 'w'}, foreign_key));
  std::string hashed = encode_hashed_storage("pw", "old");
  const std::string refused = "Refusing to set salt because permanent password is hashed";
  const std::string warned = "Salt is empty but permanent password is hashed and salt is empty";
  struct Case {
    std::string name;
    std::string storage;
    std::string salt;
    bool replaced;
    std::string log_line;
  };
  // A storage beginning with "01" blocks the change without any attempt to open it, so "01" alone
  // and "01pw" are refused like a real hash. With an empty salt there is nothing to protect, and
  // the change goes through with a warning.
  const Case cases[] = {
      {"no storage", "", "old", true, ""},
      {"plain storage", "pw", "old", true, ""},
      {"one character", "p", "old", true, ""},
      {"hashed", hashed, "old", false, refused},
      {"hashed prefix alone", "01", "old", false, refused},
      {"plain text beginning with 01", "01pw", "old", false, refused},
      {"sealed elsewhere", foreign_sealed, "old", false, refused},
      {"hashed without a salt", hashed, "", true, warned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold(c.storage, c.salt);
    ino_t before = record_file_inode("");
    capture.clear();

    Config::set_salt("new");

    EXPECT_EQ(Config::get().salt, c.replaced ? "new" : c.salt);
    EXPECT_EQ(record_file_inode("") != before, c.replaced);
    if (c.log_line.empty()) {
      EXPECT_TRUE(capture.messages().empty());
    } else {
      EXPECT_EQ(capture.count(c.log_line), 1u);
    }
  }
  // The last case left "new" as the held salt, so this call meets an equal salt and returns before
  // writing. After a case that was refused, the unchanged inode would not show this.
  ino_t before = record_file_inode("");
  Config::set_salt("new");
  EXPECT_EQ(record_file_inode(""), before);
}

TEST_F(PermanentPasswordSetting, GetSalt_MakesAndStoresOneWhenEmpty) {
  // A hashed storage beside an empty salt is the one state in which storing a generated salt also
  // logs the warning.
  hold(encode_hashed_storage("pw", ""), "");
  std::string salt = Config::get_salt();
  EXPECT_EQ(salt.size(), SALT_LENGTH);
  EXPECT_TRUE(only_from(salt, PASSWORD_CHARS));
  EXPECT_EQ(capture.count("Salt is empty but permanent password is hashed and salt is empty"), 1u);
  EXPECT_EQ(Config::load_<Config>("").salt, salt);
  // The second call finds a salt and returns it without generating another.
  EXPECT_EQ(Config::get_salt(), salt);
}

}  // namespace
}  // namespace qel_common::config
