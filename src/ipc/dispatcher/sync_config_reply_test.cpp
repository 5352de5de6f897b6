/*
 * Tests that the kept configuration reply follows the stored records. The tests run on a fake
 * device and compare the kept text with one written directly from the records. The change tests
 * fetch once to fill the kept reply, change a record, then fetch again; the last test changes
 * nothing and expects the same string object back.
 */
#include "src/ipc/dispatcher/sync_config_reply.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libs/hostos/clock.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/config/trusted_devices.h"
#include "src/ipc/messages/data_json.h"

namespace libtessavar::ipc {
namespace {

using qel_common::config::Config;
using qel_common::config::Config2;
using qel_common::config::Socks5Server;
using qel_common::config::TrustedDevice;

// Writes the reply straight from the records, past the kept text, which makes it the reference the
// kept text is compared with.
std::string fresh_reply() {
  return to_json(Data(data::SyncConfig{std::pair(Config::get(), Config2::get())}));
}

// Goes through hostos::clock(), and the cast drops the fraction: 1999.7 ms gives 1999.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             hostos::clock().now().time_since_epoch())
      .count();
}

// The kept reply must never outlive a change: each way the stored records change runs between
// two fetches, and the second must give the records as they are then. Each change really
// changes the reply, so that no row passes by changing nothing.
TEST(SyncConfigReply, EveryChangeBetweenFetches_GivesTheRecordsAsTheyAreNow) {
  qel_common::config::testing::FakeDevice device;
  Config::get_id();
  Config2::get();
  // The two trusted-device rows capture this by reference, so it must outlive the loop that runs
  // them.
  const TrustedDevice trusted{{1, 2, 3}, now_ms(), "123456789", "desk", "Linux"};
  // The NAT type and serial rows add 1 to the current value and the key row flips its flag, so
  // they change the record whatever it held before.
  struct Change {
    const char* name;
    std::function<void()> apply;
  } changes[] = {
      {"whole Config replaced",
       [] {
         Config record = Config::get();
         record.keys_confirmed["peer"] = true;
         Config::set(record);
       }},
      {"whole Config2 replaced",
       [] {
         Config2 record = Config2::get();
         record.rendezvous_server = "changed.example:21116";
         Config2::set(record);
       }},
      {"one option", [] { Config::set_option("bench-like-option", "1"); }},
      {"all options",
       [] {
         Config::set_options({{"a", "1"}, {"b", "2"}});
       }},
      {"proxy setting",
       [] {
         Config::set_socks(Socks5Server{"proxy.example:1080", "u", "p"});
       }},
      {"NAT type", [] { Config::set_nat_type(Config::get_nat_type() + 1); }},
      {"serial", [] { Config::set_serial(Config::get_serial() + 1); }},
      {"unlock PIN", [] { Config::set_unlock_pin("4321"); }},
      {"trusted devices set", [&] { Config::set_trusted_devices({trusted}); }},
      {"trusted devices removed", [&] { Config::remove_trusted_devices({trusted.hwid}); }},
      {"permanent password", [] { Config::set_permanent_password("a password of ours"); }},
      {"device id", [] { Config::set_id("987654321"); }},
      {"key confirmed", [] { Config::set_key_confirmed(!Config::get_key_confirmed()); }},
  };
  // The rows share one fake device and their changes pile up, so order matters: the removal row
  // has something to remove because the row before it stored that device.
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    // This fetch leaves a kept text from before the change, which a missed change would hand out
    // again below.
    const std::string before = *sync_config_reply();
    change.apply();
    const std::string after = *sync_config_reply();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, fresh_reply());
  }
}

// The key pair is stored by a thread of its own, outside any fetch.
TEST(SyncConfigReply, KeyPairStoredByItsWriterThread_IsInTheNextReply) {
  qel_common::config::testing::FakeDevice device;
  Config record = Config::get();
  // Without a stored pair, get_key_pair() below has one to make and store, so the reply is bound
  // to change.
  record.key_pair = {};
  Config::set(record);
  const std::string before = *sync_config_reply();
  Config::get_key_pair();
  // The second fetch must come after the writer thread has stored the pair, or it could rightly
  // still give the old text.
  ASSERT_FALSE(qel_common::config::testing::wait_for_stored_key_pair().first.empty());
  const std::string after = *sync_config_reply();
  EXPECT_NE(after, before);
  EXPECT_EQ(after, fresh_reply());
}

TEST(SyncConfigReply, NoChange_GivesTheKeptTextAgain) {
  qel_common::config::testing::FakeDevice device;
  Config2::get();
  const auto first = sync_config_reply();
  // This compares the shared pointers, not the characters: a reply written anew with equal text
  // would fail here.
  EXPECT_EQ(sync_config_reply(), first);
  EXPECT_EQ(*first, fresh_reply());
}

}  // namespace
}  // namespace libtessavar::ipc
