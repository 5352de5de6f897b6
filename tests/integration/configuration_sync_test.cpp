// The one job of the service's channel: hand out both configuration records and take a
// replacement pair, written to the record files, with the restart guard reacting to the
// options whose change needs a reset.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/integration/sandbox/peer.h"
#include "tests/integration/sandbox/service_sandbox.h"

namespace service_test {
namespace {

namespace fs = std::filesystem;

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

class ConfigurationSync : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << NEEDS_ROOT;
    ASSERT_TRUE(sandbox_.start());
  }

  ServiceSandbox sandbox_;
};

TEST_F(ConfigurationSync, Replace_IsStoredAndFetchedBack_AcrossARestart) {
  Peer peer(sandbox_);
  auto records = peer.fetch();
  ASSERT_TRUE(records);
  records->second.options.set("stop-service", "Y");
  records->second.options.set("audio-input", "Microphone 2");
  records->second.rendezvous_server = "rs.example.net";
  ASSERT_TRUE(peer.replace(*records));

  auto stored = qel_common::config::Config2::from_toml(read_file(sandbox_.config_file("2")));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->options, records->second.options);
  EXPECT_EQ(stored->rendezvous_server, "rs.example.net");
  EXPECT_EQ(peer.fetch()->second, records->second);

  sandbox_.kill_hard();
  ASSERT_TRUE(sandbox_.start());
  Peer after_restart(sandbox_);
  EXPECT_EQ(after_restart.fetch()->second, records->second);
}

TEST_F(ConfigurationSync, Replace_RestartGuardLogsItsLinesAfterTheAcknowledgement) {
  Peer peer(sandbox_);
  auto records = peer.fetch();
  ASSERT_TRUE(records);
  // Two options of the rendezvous group change together: one restart.
  records->second.options.set("stop-service", "Y");
  records->second.options.set("disable-udp", "Y");
  records->second.options.set("audio-input", "Microphone 2");
  ASSERT_TRUE(peer.replace(*records));
  EXPECT_TRUE(sandbox_.wait_for_log("] INFO [src/rendezvous_mediator/rendezvous_mediator.cpp:"));
  EXPECT_TRUE(sandbox_.wait_for_log("restart the audio service, freezing now...\n"));
  EXPECT_EQ(sandbox_.log_count("server restart\n"), 1u);

  // The same pair again changes nothing: no file is written, no guard line is added.
  const ino_t before = inode_of(sandbox_.config_file("2"));
  ASSERT_TRUE(peer.replace(*records));
  EXPECT_EQ(inode_of(sandbox_.config_file("2")), before);
  EXPECT_EQ(sandbox_.log_count("server restart\n"), 1u);
  EXPECT_EQ(sandbox_.log_count("restart the audio service, freezing now...\n"), 1u);
}

}  // namespace
}  // namespace service_test
