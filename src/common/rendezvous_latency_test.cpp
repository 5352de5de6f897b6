#include "src/common/rendezvous_latency.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/hostos/monotonic_clock.h"
#include "libs/hostos/testing/override.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/rendezvous.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/testing/loopback.h"
#include "libs/qel_common/src/testing/run_coroutine.h"

namespace libtessavar::common {
namespace {

namespace asio = boost::asio;
using qel_common::config::Config;
using qel_common::config::Config2;
using qel_common::config::FALLBACK_RENDEZVOUS_HOSTS;
using qel_common::config::get_online_state;
using qel_common::testing::LoopbackListener;
using qel_common::testing::run_coroutine;

// The candidates come from the built-in host list, which tests may make longer than one.
class RendezvousLatency : public ::testing::Test {
 protected:
  std::vector<ServerLatency> run(std::vector<std::string> hosts) {
    FALLBACK_RENDEZVOUS_HOSTS.set(std::move(hosts));
    return run_coroutine(io_, test_rendezvous_server_());
  }

  // A loopback port that nothing listens on any more.
  std::string closed_port() { return LoopbackListener(io_).text(); }

  qel_common::config::testing::FakeDevice device_;
  asio::io_context io_{1};
};

TEST_F(RendezvousLatency, EveryCandidate_IsReportedUnderItsListTextThenTheTableIsEmptied) {
  // A host named without a port is reached on the default port: a loopback address of its own
  // keeps that fixed port away from anything else here.
  const std::string bare_host = "127.45.106.1";
  std::optional<LoopbackListener> on_default_port;
  try {
    on_default_port.emplace(io_, bare_host, 16, qel_common::config::DEFAULT_RENDEZVOUS_PORT);
  } catch (const boost::system::system_error& error) {
    GTEST_SKIP() << bare_host << " cannot listen on the default port: " << error.what();
  }
  const std::string closed = closed_port();
  const auto measured = run({closed, bare_host});

  ASSERT_EQ(measured.size(), 2u);
  EXPECT_EQ(measured[0], (ServerLatency{closed, -1}));
  EXPECT_EQ(measured[1].host, bare_host);
  EXPECT_GE(measured[1].latency, 1);
  // What update_latency was given: the reachable one became the server to use.
  EXPECT_EQ(Config2::get().rendezvous_server, bare_host);
  EXPECT_EQ(get_online_state(), 0);
}

TEST_F(RendezvousLatency, FewerThanTwoCandidates_MeasureNothingAndKeepTheTable) {
  LoopbackListener live(io_);
  const std::vector<std::string> rows[] = {{}, {live.text()}};
  for (const auto& hosts : rows) {
    SCOPED_TRACE(hosts.size());
    Config::update_latency("seen.example:1", 7);
    EXPECT_TRUE(run(hosts).empty());
    EXPECT_EQ(get_online_state(), 7);
    EXPECT_EQ(Config2::get().rendezvous_server, "seen.example:1");
  }
}

// A clock that reads one second earlier at every look.
class FallingClock : public hostos::MonotonicClock {
 public:
  time_point now() override {
    return time_point{} + std::chrono::hours(1) - std::chrono::seconds(++looks_);
  }

 private:
  std::atomic<int> looks_{0};
};

TEST_F(RendezvousLatency, ClockReadingEarlierThanTheStart_CountsAsZeroAndNeverAsTheBest) {
  hostos::testing::Override<hostos::MonotonicClock> clock(std::make_unique<FallingClock>());
  LoopbackListener first(io_);
  LoopbackListener second(io_);
  const auto measured = run({first.text(), second.text()});

  EXPECT_EQ(measured, (std::vector<ServerLatency>{{first.text(), 0}, {second.text(), 0}}));
  EXPECT_EQ(Config2::get().rendezvous_server, "");
}

}  // namespace
}  // namespace libtessavar::common
