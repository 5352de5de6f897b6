/*
 * Checks when the guard starts the NAT test, with a counter in place of the real threads. Each row
 * sets one way of connecting, creates the guard, switches to another way and lets the guard end.
 * The count must stay 0 until then, since the comparison is made in the destructor.
 */
#include "src/common/nat_test_start.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "src/common/testing/counted_nat_test_starts.h"

namespace libtessavar::common {
namespace {

using qel_common::config::Config;
using qel_common::config::Socks5Server;

struct Way {
  std::optional<Socks5Server> socks;
  std::string allow_websocket;
};

void connect(const Way& way) {
  Config::set_socks(way.socks);
  Config::set_option("allow-websocket", way.allow_websocket);
}

TEST(CheckTestNatType, ChangedWayOfConnecting_StartsTheTestOnce) {
  const Socks5Server proxy{"127.0.0.1:1080", "", ""};
  // Differs in address and credentials, yet counts as the same way: the guard looks only at
  // whether a proxy is set.
  const Socks5Server other_proxy{"127.0.0.2:3128", "u", "p"};
  const struct {
    const char* name;
    Way before;
    Way after;
    int starts;
  } cases[] = {
      {"a proxy set", {std::nullopt, ""}, {proxy, ""}, 1},
      {"the proxy removed", {proxy, ""}, {std::nullopt, ""}, 1},
      {"WebSocket forced", {std::nullopt, ""}, {std::nullopt, "Y"}, 1},
      {"WebSocket no longer forced", {std::nullopt, "Y"}, {std::nullopt, "N"}, 1},
      {"a lower-case y forces nothing", {std::nullopt, ""}, {std::nullopt, "y"}, 0},
      {"one proxy for another", {proxy, ""}, {other_proxy, ""}, 0},
      {"a proxy beside forced WebSocket", {std::nullopt, "Y"}, {proxy, "Y"}, 0},
      {"nothing changed", {std::nullopt, ""}, {std::nullopt, ""}, 0},
  };
  qel_common::config::testing::FakeDevice device;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the guard, whose constructor records the way it finds.
    connect(c.before);
    // A new counter for each row, so starts from earlier rows are not included.
    common::testing::CountedNatTestStarts starts;
    {
      CheckTestNatType guard;
      connect(c.after);
      EXPECT_EQ(starts.count(), 0) << "started before the guard ended";
    }
    EXPECT_EQ(starts.count(), c.starts);
  }
}

}  // namespace
}  // namespace libtessavar::common
