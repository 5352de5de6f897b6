/*
 * Checks the choice of rendezvous server, the latency table and the two Config2 numbers against a
 * fake device. Writes are detected through the inode of the record file with suffix "2", which
 * changes when a store replaces the file. The step and case tables run in order on one device, so
 * an expected result can depend on the rows before it.
 */
#include "libs/qel_common/src/config/rendezvous.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/config_state.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"

namespace qel_common::config {
namespace {

using testing::record_file_inode;

TEST(RendezvousServers, BuiltInHost_IsTheOnlyCandidateAndGetsThePortWhenItHasNone) {
  testing::FakeDevice device;
  Config2 record;
  // A stored server that differs from every candidate shows that the getters below read the
  // built-in list and not this record.
  record.rendezvous_server = "stored.example:1";
  Config2::set(record);
  struct Case {
    std::string host;
    std::string expected;
  };
  const Case cases[] = {
      {"rs.example", "rs.example:21116"},
      {"rs.example:3000", "rs.example:3000"},
      {"fe80::1", "fe80::1"},
      {"", ":21116"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    FALLBACK_RENDEZVOUS_HOSTS.set({c.host});
    EXPECT_EQ(Config::get_rendezvous_servers(), std::vector<std::string>{c.host});
    EXPECT_EQ(Config::get_rendezvous_server(), c.expected);
  }
}

TEST(RendezvousServers, BuildDefault_IsOneHost) {
  EXPECT_EQ(Config::get_rendezvous_servers().size(), 1u);
}

// Gives each test a fresh device and captures the log from Debug level, which the message about a
// changed server needs.
class LatencyTable : public ::testing::Test {
 protected:
  testing::FakeDevice device;
  log::testing::CaptureLog capture{log::Level::Debug};
};

TEST_F(LatencyTable, UpdateLatency_StoresTheReachableServerWithTheSmallestLatency) {
  struct Step {
    std::string server;
    int64_t latency;
    std::string stored_after;  // Config2::rendezvous_server
    bool written;
    int64_t online_state;
  };
  // Once b fails with -1, a wins again with the 5000 still held in the table. The online state is
  // the largest latency, so it stays 5000 while b leads with 3000.
  const Step steps[] = {
      {"a", -1, "", false, -1},      {"z", 0, "", false, 0},  // 0 is no measurement, never the best
      {"a", 5000, "a", true, 5000},  {"b", 3000, "b", true, 5000},
      {"b", 3500, "b", false, 5000},  // still the best: nothing stored or logged
      {"b", -1, "a", true, 5000},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.server + " " + std::to_string(step.latency));
    // Taken before the update, so a changed inode afterwards can only come from this step.
    ino_t before = record_file_inode("2");
    capture.clear();

    Config::update_latency(step.server, step.latency);

    EXPECT_EQ(Config2::get().rendezvous_server, step.stored_after);
    // Checks the record loaded anew as well as the held one, so a change made in memory alone
    // would fail.
    EXPECT_EQ(Config::load_<Config2>("2").rendezvous_server, step.stored_after);
    EXPECT_EQ(record_file_inode("2") != before, step.written);
    EXPECT_EQ(capture.count("Update rendezvous_server in config to " + step.stored_after),
              step.written ? 1u : 0u);
    EXPECT_EQ(get_online_state(), step.online_state);
  }
  EXPECT_EQ(SERVER_LATENCY_TABLE.get().at("b"), -1);

  Config::reset_online();
  EXPECT_EQ(get_online_state(), 0);
  EXPECT_EQ(Config2::get().rendezvous_server, "a");  // only the table is emptied
}

TEST(NatTypeAndSerial, SettersStoreOnlyAChangeAndTheSerialReadsAsAtLeastThree) {
  testing::FakeDevice device;
  struct Case {
    int32_t value;
    bool written;
    int32_t serial_read;
  };
  // Whether a row is written depends on the row before: the second 1 repeats the first and stores
  // nothing. Going from -5 to 3 is a store although the serial reads as 3 both times.
  const Case cases[] = {{0, false, 3},
                        {1, true, 3},
                        {1, false, 3},
                        {-5, true, 3},
                        {3, true, 3},
                        {7, true, 7},
                        {INT32_MAX, true, INT32_MAX},
                        {INT32_MIN, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ino_t before = record_file_inode("2");
    Config::set_serial(c.value);
    EXPECT_EQ(record_file_inode("2") != before, c.written);
    EXPECT_EQ(Config::get_serial(), c.serial_read);
    EXPECT_EQ(Config::load_<Config2>("2").serial, c.value);

    // Taken again because set_serial may just have replaced the same file.
    before = record_file_inode("2");
    Config::set_nat_type(c.value);
    EXPECT_EQ(record_file_inode("2") != before, c.written);
    EXPECT_EQ(Config::get_nat_type(), c.value);
  }
}

}  // namespace
}  // namespace qel_common::config
