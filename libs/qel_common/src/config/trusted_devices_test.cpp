/*
 * Tests the trusted device list at three levels: its JSON form, the sealed text in the Config2
 * file, and the decoded cache in front of it. The fixture sets a fake machine and a clock at
 * NOW_MS, so expiry can be tested to the millisecond. Writes are detected by the inode of the
 * record file, which changes with each store, and cache use by the `loaded` flag. One test runs a
 * second thread through the change hook to prove that a read and its write back are a single step.
 */
#include "libs/qel_common/src/config/trusted_devices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "libs/hostos/testing/fake_clock.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/record_file.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/password_security.h"

namespace qel_common::config {
namespace {

using password_security::decrypt_str_or_original;
using password_security::encrypt_str_or_original;
using testing::record_file_inode;

constexpr int64_t NOW_MS = 1'700'000'000'000;
constexpr int64_t INT64_MAX_VALUE = std::numeric_limits<int64_t>::max();

// The hardware identity is the single byte `hwid`, so tests can name a device by a number when
// removing it.
TrustedDevice device(uint8_t hwid, int64_t time) {
  return {{hwid}, time, "id" + std::to_string(hwid), "name", "mac"};
}

TEST(TrustedDeviceJson, Written_IsCompactWithMembersInOrder) {
  std::vector<TrustedDevice> devices = {{{1, 255}, -5, "123", "a\"b\n", "é"}};
  EXPECT_EQ(trusted_devices_to_json(devices),
            R"([{"hwid":[1,255],"time":-5,"id":"123","name":"a\"b\n","platform":"é"}])");
  EXPECT_EQ(trusted_devices_to_json({}), "[]");
}

TEST(TrustedDeviceJson, Read_AcceptsEveryFormAndRefusesAnIncompleteDevice) {
  const TrustedDevice expected{{104, 105}, 7, "1", "n", "p"};
  struct Case {
    std::string text;
    bool ok;
  };
  // "hi" is the bytes 104 and 105, so every accepted form gives the same device. The refused ones
  // lack a value, repeat "id", hold a time one above the int64 maximum, a byte of 256 or a time
  // written 7.0, have text after the list, or are a device outside a list.
  const Case cases[] = {
      {R"([{"hwid":[104,105],"time":7,"id":"1","name":"n","platform":"p"}])", true},
      {R"( [ {"platform":"p","x":[{}],"name":"n","id":"1","time":7,"hwid":[104,105]} ] )", true},
      {R"([{"hwid":"hi","time":7,"id":"1","name":"n","platform":"p"}])", true},
      {R"([[[104,105],7,"1","n","p"]])", true},
      {R"([["hi",7,"1","n","p"]])", true},
      {R"([{"hwid":[104,105],"time":7,"id":"1","name":"n"}])", false},
      {R"([{"hwid":[104,105],"time":7,"id":"1","name":"n","platform":"p","id":"2"}])", false},
      {R"([[[104,105],7,"1","n"]])", false},
      {R"([{"hwid":[104,105],"time":9223372036854775808,"id":"1","name":"n","platform":"p"}])",
       false},
      {R"([{"hwid":[104,256],"time":7,"id":"1","name":"n","platform":"p"}])", false},
      {R"([{"hwid":[104,105],"time":7.0,"id":"1","name":"n","platform":"p"}])", false},
      {R"([{"hwid":[104,105],"time":7,"id":"1","name":"n","platform":"p"}] x)", false},
      {R"({"hwid":[104,105],"time":7,"id":"1","name":"n","platform":"p"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = trusted_devices_from_json(c.text);
    // Stops the test on a mismatch, since *read below needs a value.
    ASSERT_EQ(read.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*read, std::vector<TrustedDevice>{expected});
    }
  }
}

class TrustedDevices : public ::testing::Test {
 protected:
  // The stored list, unsealed from the Config2 file.
  std::string stored_json() {
    // Loads the record from disk again rather than asking the one in memory, so it shows what was
    // really stored.
    auto opened = decrypt_str_or_original(Config::load_<Config2>("2").trusted_devices);
    EXPECT_TRUE(opened.unsealed);
    return opened.text;
  }

  testing::FakeDevice machine;
  hostos::testing::FakeClock clock{
      std::chrono::system_clock::time_point(std::chrono::milliseconds(NOW_MS)), 0};
  log::testing::CaptureLog capture{log::Level::Info};
};

TEST_F(TrustedDevices, Set_DropsExpiredDevicesAndKeepsOneExactlyAtTheLimit) {
  // The oldest time kept is 1,692,224,000,000: device 1 has exactly that and stays, device 2 is
  // one millisecond older and goes. Device 3 would overflow if the lifetime were added to its
  // time; it counts as not expired.
  std::vector<TrustedDevice> given = {
      device(1, NOW_MS - TRUSTED_DEVICE_LIFETIME_MS),
      device(2, NOW_MS - TRUSTED_DEVICE_LIFETIME_MS - 1),
      device(3, INT64_MAX_VALUE),
      device(4, std::numeric_limits<int64_t>::min()),
      device(5, NOW_MS),
  };
  std::vector<TrustedDevice> kept = {given[0], given[2], given[4]};

  Config::set_trusted_devices(given);

  EXPECT_EQ(Config::get_trusted_devices(), kept);
  EXPECT_EQ(stored_json(), trusted_devices_to_json(kept));
  EXPECT_EQ(Config::get_trusted_devices_json(), trusted_devices_to_json(kept));
}

TEST_F(TrustedDevices, SetWithEveryDeviceExpired_StoresAnEmptyListSealed) {
  Config::set_trusted_devices({device(1, 0)});
  // An emptied list is still stored as sealed "[]", not as an empty field.
  EXPECT_NE(Config2::get().trusted_devices, "");
  EXPECT_EQ(stored_json(), "[]");
  EXPECT_TRUE(TRUSTED_DEVICE_CACHE.get().loaded);
  EXPECT_TRUE(Config::get_trusted_devices().empty());
}

TEST_F(TrustedDevices, JsonOfExactlyOneMebibyte_IsStoredAndOneByteMoreIsRefused) {
  TrustedDevice big = device(1, NOW_MS);
  // The JSON length without the name. Each 'x' adds one byte, as it needs no escape, so the name
  // can bring the text to exactly the limit.
  size_t overhead = trusted_devices_to_json({big}).size() - big.name.size();
  big.name = std::string(MAX_TRUSTED_DEVICES_JSON_BYTES - overhead, 'x');
  ASSERT_EQ(trusted_devices_to_json({big}).size(), MAX_TRUSTED_DEVICES_JSON_BYTES);

  Config::set_trusted_devices({big});
  EXPECT_EQ(Config::get_trusted_devices(), std::vector<TrustedDevice>{big});
  EXPECT_EQ(stored_json().size(), MAX_TRUSTED_DEVICES_JSON_BYTES);

  // The refused set must leave three things alone: the file, shown by its inode, the record and
  // the cache, which still gives `big`.
  ino_t before = record_file_inode("2");
  TrustedDevice bigger = big;
  bigger.name += "x";
  Config::set_trusted_devices({bigger});
  EXPECT_EQ(capture.count("Trusted devices too large: 1048577"), 1u);
  EXPECT_EQ(record_file_inode("2"), before);
  EXPECT_EQ(Config::get_trusted_devices(), std::vector<TrustedDevice>{big});
}

TEST_F(TrustedDevices, NewInstallation_ReadsEmptyAndWritesNothing) {
  // Read twice because a text that does not unseal is not cached, so the second call takes the
  // whole path again. Inode 0 below means that there is no record file.
  EXPECT_TRUE(Config::get_trusted_devices().empty());
  EXPECT_TRUE(Config::get_trusted_devices().empty());
  EXPECT_EQ(record_file_inode("2"), 0u);
  EXPECT_FALSE(TRUSTED_DEVICE_CACHE.get().loaded);
}

TEST_F(TrustedDevices, LoadedListWithExpiredDevices_IsWrittenBackPruned) {
  std::vector<TrustedDevice> file_list = {device(1, NOW_MS), device(2, 5)};
  Config2 file;
  file.trusted_devices =
      encrypt_str_or_original(trusted_devices_to_json(file_list), MAX_TRUSTED_DEVICES_JSON_BYTES);
  // Goes to the file directly and not through Config2::set, so the list comes in by loading, with
  // device 2 (time 5) long expired.
  write_record_file(file, "2");
  ino_t before = record_file_inode("2");

  EXPECT_EQ(Config::get_trusted_devices(), std::vector<TrustedDevice>{file_list[0]});
  // The read itself stored the pruned list.
  EXPECT_NE(record_file_inode("2"), before);
  EXPECT_EQ(stored_json(), trusted_devices_to_json({file_list[0]}));
}

TEST_F(TrustedDevices, StoredTextThatCannotBeRead_ReadsEmpty) {
  struct Case {
    std::string name;
    std::string stored;
    bool cached;  // a text that unseals is decoded once; one that does not is tried again
  };
  // The first two texts do not unseal, so the cache stays unloaded, even for "[]", which would be
  // a valid list if it were sealed. The last two unseal but fail to parse, which counts as an
  // empty list and is cached.
  const Case cases[] = {
      {"sealed elsewhere", "00" + std::string(40, 'A'), false},
      {"not sealed", "[]", false},
      {"unseals but is no list", encrypt_str_or_original("{\"a\":1}", 100), true},
      {"element without platform",
       encrypt_str_or_original(R"([{"hwid":[1],"time":1,"id":"","name":""}])", 100), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config2 record = Config2::get();
    record.trusted_devices = c.stored;
    // Each case brings another list text, which resets the cache left loaded by the case before.
    Config2::set(record);
    // Taken after the set above, so that a difference could only come from the read.
    ino_t before = record_file_inode("2");
    capture.clear();

    EXPECT_TRUE(Config::get_trusted_devices().empty());
    EXPECT_EQ(TRUSTED_DEVICE_CACHE.get().loaded, c.cached);
    EXPECT_EQ(Config2::get().trusted_devices, c.stored);  // kept until the next set
    EXPECT_EQ(record_file_inode("2"), before);
    EXPECT_TRUE(capture.messages().empty()) << ::testing::PrintToString(capture.messages());
  }
}

TEST_F(TrustedDevices, Remove_DropsMatchingDevicesAndStoresEvenWhenNoneMatch) {
  Config::set_trusted_devices({device(1, NOW_MS), device(2, NOW_MS), device(3, NOW_MS)});

  ino_t before = record_file_inode("2");
  // No device has identity 9, yet the list is stored again.
  Config::remove_trusted_devices({{9}});
  EXPECT_NE(record_file_inode("2"), before);
  EXPECT_EQ(Config::get_trusted_devices().size(), 3u);

  // Identities are compared whole: {1, 0} matches nothing, and device 1 goes because of {1}.
  Config::remove_trusted_devices({{1}, {3}, {1, 0}});
  std::vector<TrustedDevice> left = {device(2, NOW_MS)};
  EXPECT_EQ(Config::get_trusted_devices(), left);
  EXPECT_EQ(stored_json(), trusted_devices_to_json(left));
}

TEST_F(TrustedDevices, NewPasswordClearingTheListMeanwhile_IsNeverUndone) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"removal", [] { Config::remove_trusted_devices({{1}}); }},
      {"pruning read", [] { Config::get_trusted_devices(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written around the cache, as a list loaded from the file is: the read decodes it.
    Config2 record = Config2::get();
    // Device 3 has time 0 and is expired. Without it the plain read would find nothing to prune
    // and never reach the hook.
    record.trusted_devices = encrypt_str_or_original(
        trusted_devices_to_json({device(1, NOW_MS), device(2, NOW_MS), device(3, 0)}), 1000);
    Config2::set(record);

    std::thread clearing;
    // Becomes true when try_write fails inside the hook, which shows that the lock is held between
    // the read and the write.
    bool record_was_locked = false;
    testing::set_trusted_device_change_hook([&] {
      // Between this change's read and its write, the password changes on another thread.
      record_was_locked =
          !std::async([] { return STORED_CONFIG2.try_write([](Config2&) {}); }).get();
      // Only started here, not joined: the new password needs the lock that this change still
      // holds, so waiting for it inside the hook would never end.
      clearing = std::thread([] { Config::set_permanent_password("new"); });
    });
    c.change();
    // The hook is process-wide and refers to locals of this loop round, so it must go before they
    // do. Another run would also assign to `clearing` while it may still be joinable, which ends
    // the process.
    testing::set_trusted_device_change_hook(nullptr);
    clearing.join();

    EXPECT_TRUE(record_was_locked);
    EXPECT_TRUE(Config::get_trusted_devices().empty());
    // The password change came last, so its empty list stands; devices 1 and 2 were not written
    // back over it.
    EXPECT_EQ(stored_json(), "[]");
  }
}

TEST_F(TrustedDevices, RecordReplacedWithAnotherList_IsSeenByTheNextRead) {
  Config::set_trusted_devices({device(1, NOW_MS), device(2, NOW_MS)});
  // Makes sure that both devices are held before the record is replaced, so a stale cache would
  // show below.
  ASSERT_EQ(Config::get_trusted_devices().size(), 2u);

  // A configuration sync from another process that revoked device 1.
  Config2 synced = Config2::get();
  synced.trusted_devices =
      encrypt_str_or_original(trusted_devices_to_json({device(2, NOW_MS)}), 1000);
  Config2::set(synced);

  EXPECT_EQ(Config::get_trusted_devices(), std::vector<TrustedDevice>{device(2, NOW_MS)});
  // Matches no device but still writes the list back. From a stale cache this would store device 1
  // again.
  Config::remove_trusted_devices({{7}});
  EXPECT_EQ(stored_json(), trusted_devices_to_json({device(2, NOW_MS)}));
}

TEST_F(TrustedDevices, RecordReplacedWithTheSameList_KeepsTheCache) {
  Config::set_trusted_devices({device(1, NOW_MS)});
  Config2 record = Config2::get();
  // Changes another field only. The sealed list text is copied unchanged, so the decoded list
  // still fits it.
  record.nat_type = 2;
  Config2::set(record);
  EXPECT_TRUE(TRUSTED_DEVICE_CACHE.get().loaded);
}

}  // namespace
}  // namespace qel_common::config
