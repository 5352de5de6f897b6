// The machine a test of the configuration store runs on: a temporary home folder for the
// configuration files, a machine identity the test controls (machine uid, host name, MAC
// addresses) and a sleeper that never waits. Everything is back to normal when it goes.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "libs/hostos/testing/fake_machine.h"
#include "libs/hostos/testing/fake_sleeper.h"
#include "libs/hostos/testing/override.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/record_file.h"
#include "libs/qel_common/src/config/testing/temp_home.h"

namespace qel_common::config::testing {

class FakeDevice {
 public:
  hostos::testing::FakeMachine& machine() {
    return static_cast<hostos::testing::FakeMachine&>(machine_.get());
  }
  hostos::testing::FakeSleeper& sleeper() {
    return static_cast<hostos::testing::FakeSleeper&>(sleeper_.get());
  }
  TempHome& home() { return home_; }

  // Writes a Config file that holds only a key pair (secret 64 x 0x41, public 32 x 0x42), so
  // the key-pair lookup and the unsealing fallback find it there and generate nothing.
  KeyPair store_key_pair_in_file() {
    Config record;
    record.key_pair = {std::vector<uint8_t>(64, 0x41), std::vector<uint8_t>(32, 0x42)};
    write_record_file(record, "");
    return record.key_pair;
  }

 private:
  TempHome home_;
  hostos::testing::Override<hostos::Machine> machine_{
      std::make_unique<hostos::testing::FakeMachine>()};
  hostos::testing::Override<hostos::Sleeper> sleeper_{
      std::make_unique<hostos::testing::FakeSleeper>()};
};

// The inode of a record's file (0 when there is none): every store renames a new file over
// it, so an unchanged inode shows that nothing was stored.
inline ino_t record_file_inode(std::string_view suffix) {
  struct stat info {};
  if (::stat(Config::file_(suffix).c_str(), &info) != 0) return 0;
  return info.st_ino;
}

// Waits (up to 10 s) until STORED_CONFIG holds a key pair and returns it (empty on time-out):
// the writer thread of a newly generated pair has then stored it and no longer touches this
// test's files or fakes.
inline KeyPair wait_for_stored_key_pair() {
  for (int i = 0; i < 1000; ++i) {
    KeyPair held = Config::get().key_pair;
    if (!held.first.empty()) return held;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

}  // namespace qel_common::config::testing
