#include "libs/qel_common/src/config/key_pair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libs/hostos/testing/fake_clock.h"
#include "libs/hostos/testing/fake_process.h"
#include "libs/hostos/testing/override.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/password_security.h"

namespace qel_common::config {
namespace {

class KeyPairTest : public ::testing::Test {
 protected:
  testing::FakeDevice device;
  log::testing::CaptureLog capture{log::Level::Debug};
};

TEST_F(KeyPairTest, PairInTheFile_IsReturnedWithoutGeneratingOrWriting) {
  KeyPair stored = device.store_key_pair_in_file();
  ino_t inode = testing::record_file_inode("");
  EXPECT_EQ(Config::get_key_pair(), stored);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{});
  EXPECT_EQ(testing::record_file_inode(""), inode);
}

TEST_F(KeyPairTest, NewInstallation_GeneratesOncePairAndItsWriterStoresIt) {
  KeyPair pair = Config::get_key_pair();
  EXPECT_EQ(pair.first.size(), 64u);
  EXPECT_EQ(pair.second.size(), 32u);
  EXPECT_EQ(capture.count("Generated new keypair for id: "), 1u);
  EXPECT_EQ(Config::get_key_pair(), pair);  // from the cache
  EXPECT_EQ(capture.count("Generated new keypair for id: "), 1u);
  EXPECT_EQ(testing::wait_for_stored_key_pair(), pair);
  EXPECT_EQ(Config::load_<Config>("").key_pair, pair);

  // The secret key is libsodium's seed followed by the public key.
  EXPECT_TRUE(std::equal(pair.second.begin(), pair.second.end(), pair.first.begin() + 32));
}

TEST_F(KeyPairTest, ConcurrentFirstCalls_GenerateOnePair) {
  std::vector<KeyPair> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = Config::get_key_pair(); });
  for (auto& thread : threads) thread.join();
  for (const auto& pair : seen) EXPECT_EQ(pair, seen.front());
  EXPECT_EQ(capture.count("Generated new keypair for id: "), 1u);
  EXPECT_EQ(testing::wait_for_stored_key_pair(), seen.front());
}

TEST_F(KeyPairTest, PairNeededInsideASetterUnderTheWriteLock_ReachesTheFile) {
  // With no machine uid, sealing inside the store of Config::set needs the key pair, which
  // must be generated while STORED_CONFIG's write lock is held. (Without an address the
  // first-use load makes no id and stores nothing, so it needs no pair itself.)
  device.machine().fail_uid();
  device.machine().set_macs({});
  Config record = Config::get();
  record.id = "1";
  record.password = "new password";
  EXPECT_TRUE(Config::set(record));
  // The set did not change the record's (empty) pair, so the pair generated during its store
  // stays cached until its writer has stored it; nothing else is generated.
  KeyPair pair = testing::wait_for_stored_key_pair();
  EXPECT_EQ(capture.count("key pair cache invalidated"), 0u);
  EXPECT_EQ(capture.count("Generated new keypair for id: "), 1u);
  ASSERT_FALSE(pair.first.empty());
  EXPECT_EQ(Config::get_key_pair(), pair);
  Config stored = Config::load_<Config>("");
  EXPECT_EQ(stored.key_pair, pair);
  EXPECT_EQ(password_security::decrypt_str_or_original(stored.password).text, "new password");
}

TEST_F(KeyPairTest, SetWithAnotherPair_EmptiesTheCacheOnlyWhenItHeldADifferentOne) {
  device.store_key_pair_in_file();
  Config record = Config::get();
  record.keys_confirmed["k"] = true;
  EXPECT_TRUE(Config::set(record));  // cache empty: nothing to drop
  EXPECT_EQ(capture.count("key pair cache invalidated"), 0u);

  KeyPair cached = Config::get_key_pair();
  record.keys_confirmed["k"] = false;
  record.key_pair = cached;
  EXPECT_TRUE(Config::set(record));  // same pair
  EXPECT_EQ(capture.count("key pair cache invalidated"), 0u);

  record.key_pair = {std::vector<uint8_t>(64, 1), std::vector<uint8_t>(32, 2)};
  EXPECT_TRUE(Config::set(record));
  EXPECT_EQ(capture.count("key pair cache invalidated"), 1u);
  EXPECT_EQ(Config::get_key_pair(), record.key_pair);  // read from the file again
}

TEST_F(KeyPairTest, PairReadBackAfterAFailedStore_IsDroppedByTheNextSetKeepingTheNewPair) {
  device.store_key_pair_in_file();
  hostos::testing::Override<hostos::Process> process(
      std::make_unique<hostos::testing::FakeProcess>(77, 5));
  hostos::testing::FakeClock clock(
      std::chrono::system_clock::time_point(std::chrono::nanoseconds(1234)), 0);
  // The only temporary name a store can take is a folder: the store fails.
  const auto blocker = Config::file_("").parent_path() / "VintORAL.77_ThreadId(5)_1234";
  std::filesystem::create_directory(blocker);
  Config record = Config::get();
  const KeyPair new_pair = {std::vector<uint8_t>(64, 1), std::vector<uint8_t>(32, 2)};
  record.key_pair = new_pair;
  EXPECT_TRUE(Config::set(record));
  ASSERT_NE(Config::get_key_pair(), new_pair);  // the file's pair, read back into the cache

  std::filesystem::remove(blocker);
  record.key_confirmed = true;
  EXPECT_TRUE(Config::set(record));
  EXPECT_EQ(Config::get_key_pair(), new_pair);
}

TEST_F(KeyPairTest, KeyConfirmed_StoresOnlyOnChangeAndFalseEmptiesTheMap) {
  Config record = Config::get();
  record.keys_confirmed["a"] = true;
  Config::set(record);
  struct Step {
    bool set_to;
    bool stores;
    bool map_kept;
  };
  const Step steps[] = {
      {false, false, true}, {true, true, true}, {true, false, true}, {false, true, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.set_to);
    ino_t before = testing::record_file_inode("");
    Config::set_key_confirmed(step.set_to);
    EXPECT_EQ(Config::get_key_confirmed(), step.set_to);
    EXPECT_EQ(testing::record_file_inode("") != before, step.stores);
    EXPECT_EQ(Config::get().keys_confirmed.empty(), !step.map_kept);
    EXPECT_EQ(Config::load_<Config>("").keys_confirmed, Config::get().keys_confirmed);
  }
}

}  // namespace
}  // namespace qel_common::config
