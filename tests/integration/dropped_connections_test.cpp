// Peers that go away in the middle of a frame end only their own connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/integration/sandbox/peer.h"
#include "tests/integration/sandbox/service_sandbox.h"

namespace service_test {
namespace {

TEST(DroppedConnections, ThousandPeersGoneMidFrame_ServiceStillAnswers) {
  if (::geteuid() != 0) GTEST_SKIP() << NEEDS_ROOT;
  ServiceSandbox sandbox("info");  // a trace line per closed connection is not what is tested
  ASSERT_TRUE(sandbox.start());
  Peer steady(sandbox);
  ASSERT_TRUE(steady.fetch());

  // A header announcing 100 bytes, then 3 of them; 50 peers are open at a time.
  const std::string partial_frame = std::string("\x91\x01", 2) + "{\"t";
  constexpr int PEERS = 1000;
  constexpr int BATCH = 50;
  for (int done = 0; done < PEERS; done += BATCH) {
    std::vector<std::unique_ptr<Peer>> batch;
    for (int i = 0; i < BATCH; ++i) {
      batch.push_back(std::make_unique<Peer>(sandbox));
      ASSERT_TRUE(batch.back()->send_bytes(partial_frame));
    }
  }  // each Peer's end closes here, and the relay passes the end on

  EXPECT_TRUE(steady.fetch());
  Peer late(sandbox);
  EXPECT_TRUE(late.fetch());
  EXPECT_EQ(ServiceSandbox::wait_exit(sandbox.pid(), 0ms), std::nullopt);
}

}  // namespace
}  // namespace service_test
