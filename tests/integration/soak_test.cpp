// A long run against one service instance: 100,000 fetches and 1,000 replaces through one
// peer. No request may fail, resident memory may grow by less than 1 MiB once warm, and both
// record files must parse at every moment a reader looks. Not in the default run (see
// README.md for the command).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/integration/sandbox/peer.h"
#include "tests/integration/sandbox/service_sandbox.h"

namespace service_test {
namespace {

TEST(Soak, DISABLED_HundredThousandFetchesAndThousandReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << NEEDS_ROOT;
  ServiceSandbox sandbox("info");
  ASSERT_TRUE(sandbox.start());
  Peer peer(sandbox);
  auto records = peer.fetch();
  ASSERT_TRUE(records);

  constexpr int FETCHES = 100'000;
  constexpr int REPLACES = 1'000;
  constexpr int FETCHES_PER_REPLACE = FETCHES / REPLACES;
  constexpr int WARM_UP_ROUNDS = 10;
  int failed = 0;
  auto round = [&](int n) {
    records->second.options.set("soak-round", std::to_string(n));
    records->first.keys_confirmed["soak"] = n % 2 == 0;
    if (!peer.replace(*records)) ++failed;
    for (int i = 0; i < FETCHES_PER_REPLACE; ++i) {
      if (!peer.fetch()) ++failed;
    }
  };
  for (int n = 0; n < WARM_UP_ROUNDS; ++n) round(n);
  const size_t warm_rss = sandbox.resident_bytes();

  std::atomic<bool> running{true};
  std::atomic<int> unparsable{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (running) {
      if (!qel_common::config::Config::from_toml(read_file(sandbox.config_file("")))) ++unparsable;
      if (!qel_common::config::Config2::from_toml(read_file(sandbox.config_file("2")))) {
        ++unparsable;
      }
      ++reads;
    }
  });
  for (int n = WARM_UP_ROUNDS; n < REPLACES; ++n) round(n);
  running = false;
  reader.join();

  EXPECT_EQ(failed, 0);
  EXPECT_EQ(unparsable, 0) << "of " << reads << " reads of both files";
  const size_t final_rss = sandbox.resident_bytes();
  EXPECT_LT(final_rss, warm_rss + (1u << 20)) << "warm " << warm_rss << ", final " << final_rss;
  EXPECT_EQ(peer.fetch()->second.options.find("soak-round"), std::to_string(REPLACES - 1));
}

}  // namespace
}  // namespace service_test
