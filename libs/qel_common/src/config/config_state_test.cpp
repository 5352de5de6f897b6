/*
 * Checks the first-use loads and the setters of the stored records against real files. Some tests
 * write a file and call the load functions directly, which gives a new load each time; others go
 * through `get` and `set` and so through the process-wide copies, which load only once. Whether a
 * store took place is read from the record file's inode: a changed inode means the file was
 * replaced. The captured log shows which repairs and failures were reported.
 */
#include "libs/qel_common/src/config/config_state.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "libs/qel_common/src/base64.h"
#include "libs/qel_common/src/config/record_file.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/password_security.h"
#include "libs/qel_common/src/sealed_box.h"

namespace qel_common::config {
namespace {

using password_security::decrypt_str_or_original;
using password_security::encrypt_str_or_original;

// Builds a text in the "00" sealed form but under a fixed key that is not this device's. It looks
// sealed and yet does not open, like a file copied from another machine.
std::string foreign_sealed(std::string_view plain) {
  sealed_box::SealingKey key(std::vector<uint8_t>(32, 0x99));
  return "00" +
         base64::encode(sealed_box::seal(std::vector<uint8_t>(plain.begin(), plain.end()), key));
}

// The device is declared first, so it exists before the log capture starts and outlives it.
// Capturing from Debug level lets a test that expects silence notice minor messages too.
class ConfigState : public ::testing::Test {
 protected:
  testing::FakeDevice device;
  log::testing::CaptureLog capture{log::Level::Debug};
};

TEST_F(ConfigState, FirstLoadOfConfig_KeepsMigratesOrRegeneratesTheId) {
  struct Case {
    std::string name;
    std::string id;
    std::string enc_id;
    std::string loaded_id;
    bool regenerated;
    bool stored;
  };
  // Regenerating and storing are separate outcomes: a plain old id is stored without being
  // replaced, and a sealed id that opens causes neither. In the last case the plain field holds a
  // sealed text, which is not accepted as an id, so a new one is made. 36914261 is the id
  // generated on the fake device.
  const Case cases[] = {
      {"no file", "", "", "36914261", true, true},
      {"sealed id opens", "", encrypt_str_or_original("777", 128), "777", false, false},
      {"plain id from an older file", "555", "", "555", false, true},
      {"sealed id from another machine", "", foreign_sealed("777"), "36914261", true, true},
      {"plain id that is itself sealed", encrypt_str_or_original("777", 128), "", "36914261", true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file left by the previous case, so that each one starts from its own file or
    // from none.
    std::filesystem::remove(Config::file_(""));
    if (c.name != "no file") {
      Config file;
      file.id = c.id;
      file.enc_id = c.enc_id;
      write_record_file(file, "");
    }
    // Taken after the case's file is written, so that only a store made by the load can change it.
    ino_t before = testing::record_file_inode("");
    capture.clear();

    Config loaded = load_stored_config();
    EXPECT_EQ(loaded.id, c.loaded_id);
    EXPECT_EQ(loaded.enc_id, c.enc_id);  // in memory, the sealed copy stays as loaded
    EXPECT_EQ(capture.count("ID is invalid, generating new one"), c.regenerated ? 1u : 0u);
    EXPECT_EQ(testing::record_file_inode("") != before, c.stored);
    // Read from the file without the repairs of `load_stored_config`, to see what is really there:
    // the id is found only in its sealed form.
    Config stored = Config::load_<Config>("");
    EXPECT_EQ(stored.id, "");
    EXPECT_EQ(decrypt_str_or_original(stored.enc_id).text, c.loaded_id);
  }
}

TEST_F(ConfigState, FirstLoadOfConfig_UnsealsThePasswordAndLogsAnInvalidOne) {
  Config file;
  file.password = encrypt_str_or_original("pw", 128);
  write_record_file(file, "");
  EXPECT_EQ(load_stored_config().password, "pw");

  file.password = foreign_sealed("pw");
  write_record_file(file, "");
  // A storage that does not open is kept as it was and reported, and the load still returns the
  // record.
  EXPECT_EQ(load_stored_config().password, file.password);
  EXPECT_EQ(capture.count("Failed to validate or decrypt permanent password storage: Invalid "
                          "permanent password encrypted hash storage"),
            1u);
}

TEST_F(ConfigState, FirstLoadOfConfig2_RewritesPlainSecretsSealedButKeepsForeignOnes) {
  Config2 file;
  file.unlock_pin = "1234";
  file.socks = Socks5Server{"proxy", "user", "secret"};
  // The secrets go to the file as given, in plain text, which `Config2::store` would not do.
  write_record_file(file, "2");
  ino_t plain_file = testing::record_file_inode("2");
  Config2 loaded = load_stored_config2();
  EXPECT_EQ(loaded.unlock_pin, "1234");
  EXPECT_EQ(loaded.socks->password, "secret");
  EXPECT_NE(testing::record_file_inode("2"), plain_file);  // rewritten
  Config2 stored = Config::load_<Config2>("2");
  for (const std::string* sealed : {&stored.unlock_pin, &stored.socks->password}) {
    // Looking at the text alone would not be enough, because a plain value comes back unchanged;
    // the flag proves that the file holds a sealed one.
    EXPECT_TRUE(decrypt_str_or_original(*sealed).unsealed) << *sealed;
  }
  EXPECT_EQ(decrypt_str_or_original(stored.unlock_pin).text, "1234");
  EXPECT_EQ(decrypt_str_or_original(stored.socks->password).text, "secret");

  file.unlock_pin = foreign_sealed("1234");
  // With the proxy left in, its plain password would itself cause a store and hide how the foreign
  // PIN is treated.
  file.socks.reset();
  write_record_file(file, "2");
  ino_t before = testing::record_file_inode("2");
  EXPECT_EQ(load_stored_config2().unlock_pin, file.unlock_pin);
  EXPECT_EQ(testing::record_file_inode("2"), before);
}

TEST_F(ConfigState, SetWithAnEqualRecord_WritesAndLogsNothing) {
  Config config = Config::get();
  Config2 config2 = Config2::get();
  config2.options = {{"b", "2"}, {"a", "1"}};
  EXPECT_TRUE(Config2::set(config2));
  // Both records are loaded and stored by now, so a later change of inode can come only from the
  // two sets under test.
  ino_t inodes[] = {testing::record_file_inode(""), testing::record_file_inode("2")};
  capture.clear();
  EXPECT_FALSE(Config::set(config));
  // Apart from its options this record holds only defaults, as does the held one, so equality
  // rests on the options alone, whose order must not count.
  Config2 reordered;
  reordered.options = {{"a", "1"}, {"b", "2"}};
  EXPECT_FALSE(Config2::set(reordered));
  EXPECT_EQ(testing::record_file_inode(""), inodes[0]);
  EXPECT_EQ(testing::record_file_inode("2"), inodes[1]);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{});
}

TEST_F(ConfigState, Set_StoresAndKeepsSealedTextsOfUnchangedValues) {
  Config2 config2 = Config2::get();
  config2.unlock_pin = "1234";
  EXPECT_TRUE(Config2::set(config2));
  std::string sealed_pin = Config::load_<Config2>("2").unlock_pin;
  // Only the NAT type changes, so the second store must carry the PIN's sealed text over from the
  // file instead of sealing the PIN again.
  config2.nat_type = 2;
  EXPECT_TRUE(Config2::set(config2));
  Config2 stored = Config::load_<Config2>("2");
  EXPECT_EQ(stored.nat_type, 2);
  EXPECT_EQ(stored.unlock_pin, sealed_pin);
  EXPECT_EQ(Config2::get().unlock_pin, "1234");  // plain in memory
}

TEST_F(ConfigState, SealedIdThatOpensAtLoad_IsKeptAcrossStores) {
  Config file;
  file.enc_id = encrypt_str_or_original("777", 128);
  // Must come before the first `Config::get`, which loads the file once for the whole process.
  write_record_file(file, "");
  Config config = Config::get();
  EXPECT_EQ(config.id, "777");
  config.salt = "salt";
  EXPECT_TRUE(Config::set(config));
  // Changing the salt rewrites the file, but the sealed id still seals the same id and must come
  // through byte for byte.
  EXPECT_EQ(Config::load_<Config>("").enc_id, file.enc_id);
}

TEST_F(ConfigState, ConcurrentGettersAndSetters_SeeWholeRecords) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 20; ++i) {
        Config2 record = Config2::get();
        // Serial and server always carry the same number, such as 205 and "205" for thread 2 at
        // step 5, so a reader that saw half of a change would find them different.
        record.serial = t * 100 + i;
        record.rendezvous_server = std::to_string(t * 100 + i);
        // Another thread may set its record between this get and set, so updates can be lost; the
        // test relies only on each record being whole.
        Config2::set(record);
        Config config = Config::get();
        config.salt = std::to_string(i);
        Config::set(config);
      }
    });
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) {
        Config2 seen = Config2::get();
        // Before the first set the server is empty and the serial is 0, hence the "0".
        EXPECT_EQ(std::to_string(seen.serial),
                  seen.rendezvous_server.empty() ? "0" : seen.rendezvous_server);
        EXPECT_FALSE(Config::get().id.empty());
      }
    });
  }
  // Memory and file can be compared only once no setter is running.
  for (auto& thread : threads) thread.join();
  Config2 last = Config2::get();
  EXPECT_EQ(Config::load_<Config2>("2").serial, last.serial);  // the file matches memory
}

TEST_F(ConfigState, RecordsWrittenByOneProcess_AreReadBackByANewOneWithEverySecret) {
  // The child process starts with nothing loaded, sets both records and ends; this process
  // has not touched the store yet, so its first use is a new process's first load.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // A failed expectation in the child would not reach this process, so the child only writes and
  // the parent does the checking.
  if (child == 0) {
    Config config = Config::get();
    config.password = "permanent";
    config.salt = "salt";
    Config::set(config);
    Config2 config2 = Config2::get();
    config2.unlock_pin = "1234";
    config2.socks = Socks5Server{"proxy:1080", "user", "proxy secret"};
    Config2::set(config2);
    // Ends the child at once, without running the fixture's destructors or going on with further
    // tests in a second process.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Exit status 0 shows that the child got past both sets.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  Config config = Config::get();
  EXPECT_EQ(config.id, "36914261");
  EXPECT_EQ(config.password, "permanent");
  EXPECT_EQ(config.salt, "salt");
  Config2 config2 = Config2::get();
  EXPECT_EQ(config2.unlock_pin, "1234");
  ASSERT_TRUE(config2.socks);
  EXPECT_EQ(config2.socks->password, "proxy secret");
  // The id made by the child opens from its sealed copy, so this load has no reason to generate
  // another.
  EXPECT_EQ(capture.count("ID is invalid, generating new one"), 0u);
}

}  // namespace
}  // namespace qel_common::config
