#include "src/common/nat_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/config/rendezvous.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/testing/loopback.h"
#include "src/common/nat_test_loop.h"
#include "src/common/testing/fake_rendezvous_server.h"

namespace libtessavar::common {
namespace {

using qel_common::config::Config;
using qel_common::protos::rendezvous::ConfigUpdate;
using testing::FakeRendezvousServer;
using testing::NatAnswer;
using Port = NatAnswer::Port;

// The request frame of a configuration that holds no serial: it reads as 3.
const std::vector<uint8_t> REQUEST_OF_SERIAL_3 = {0x14, 0xa2, 0x01, 0x02, 0x08, 0x03};

ConfigUpdate update(int32_t serial, std::vector<std::string> servers) {
  ConfigUpdate update;
  update.serial = serial;
  update.rendezvous_servers = std::move(servers);
  return update;
}

// A configuration of its own (no user's process answers under this application name) whose
// rendezvous server is the scripted one.
class NatProbeTest : public ::testing::Test {
 protected:
  NatProbeTest() {
    qel_common::config::APP_NAME.set("NatProbeTest" + std::to_string(::getpid()));
    NAT_PROBE_TIMEOUT_MS.set(5000);
    NAT_TEST_STEP.set(std::chrono::milliseconds(1));
  }

  // Points the configuration at `server` and forgets what an earlier probe stored.
  static void use(const FakeRendezvousServer& server) {
    qel_common::config::FALLBACK_RENDEZVOUS_HOSTS.set({server.address_text()});
    // These values live in the process-wide configuration, so one table row would otherwise see
    // what the row before it stored. The serial and "rendezvous-servers" are cleared because an
    // update from the server writes both.
    Config::set_nat_type(0);
    Config::set_serial(0);
    Config::set_option("local-ip-addr", "");
    Config::set_option("rendezvous-servers", "");
  }

  // Its sleeper records the pauses that `nat_test_thread` asks for between attempts.
  qel_common::config::testing::FakeDevice device_;
};

TEST_F(NatProbeTest, ScriptedAnswers_DecideTheType) {
  const struct {
    const char* name;
    std::vector<NatAnswer> script;
    bool stored;
    int32_t nat_type;
    size_t probes;
  } cases[] = {
      {"the same port twice", {}, true, 1, 2},
      {"the port above on the second probe", {{}, {Port::SeenPlusOne}}, true, 2, 2},
      {"port 0 on the first probe", {{Port::Zero}, {}}, false, 0, 2},
      {"port 0 on the second probe", {{}, {Port::Zero}}, false, 0, 2},
      {"a key exchange before each answer", {{Port::Seen, true}}, true, 1, 2},
      {"no answer to the first probe: no second one", {{Port::Seen, false, true}}, false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRendezvousServer server(c.script);
    // Resets the type to 0 for each row; without it, the rows that expect 0 would still read the 2
    // stored by the row before them.
    use(server);
    // Short only where the server stays silent; elsewhere it must not matter.
    NAT_PROBE_TIMEOUT_MS.set(c.probes == 1 ? 100 : 5000);
    const auto result = nat_probe_attempt();
    // A missing or unusable answer is not an error: the result then holds false, so this assertion
    // passes for the rows that store nothing too.
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(*result, c.stored);
    EXPECT_EQ(Config::get_nat_type(), c.nat_type);
    // Port 0 in the first answer does not stop the attempt, so the server still sees 2 probes;
    // silence after the first probe does stop it, which leaves 1.
    EXPECT_EQ(server.probes().size(), c.probes);
  }
}

TEST_F(NatProbeTest, BothProbes_LeaveOnePortWithTheSameRequest) {
  FakeRendezvousServer server;
  use(server);
  // Created after `use`, so the capture starts with the attempt and its first record can be
  // compared below.
  qel_common::log::testing::CaptureLog log;
  ASSERT_TRUE(nat_probe_attempt());

  const auto probes = server.probes();
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_EQ(probes[0].server_port, server.port());
  EXPECT_EQ(probes[1].server_port, server.port() - 1);
  // The two answers can be compared only because both connections leave from one source port; with
  // two different ports, even a plain loopback path would look SYMMETRIC.
  EXPECT_EQ(probes[0].source_port, probes[1].source_port);
  EXPECT_EQ(probes[0].request, REQUEST_OF_SERIAL_3);
  EXPECT_EQ(probes[1].request, REQUEST_OF_SERIAL_3);
  EXPECT_EQ(Config::get_option("local-ip-addr"), "127.0.0.1");
  EXPECT_EQ(log.count(fmt::format("Got nat response from 127.0.0.1:{}: port={}", server.port(),
                                  probes[0].source_port)),
            1u);
  EXPECT_TRUE(log.contains("Tested nat type: ASYMMETRIC in "));
  EXPECT_EQ(log.records().front().message, "Testing nat ...");
  for (const auto& record : log.records()) EXPECT_EQ(record.target, "libtessavar::common");
}

TEST_F(NatProbeTest, BracketedIpv6Server_IsProbedOnItsPortAndThePortBelow) {
  if (!qel_common::testing::ipv6_loopback_available()) GTEST_SKIP() << "no [::1] here";
  FakeRendezvousServer server({}, "::1");
  use(server);
  const auto result = nat_probe_attempt();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(*result);
  EXPECT_EQ(Config::get_nat_type(), 1);

  const auto probes = server.probes();
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_EQ(probes[0].server_port, server.port());
  EXPECT_EQ(probes[1].server_port, server.port() - 1);
  EXPECT_EQ(probes[0].source_port, probes[1].source_port);
  EXPECT_EQ(Config::get_option("local-ip-addr"), "::1");
}

TEST_F(NatProbeTest, ConfigUpdate_StoresTheServersThenTheSerial) {
  const struct {
    const char* name;
    ConfigUpdate update;
    std::string servers;
  } cases[] = {
      {"two servers", update(9, {"a.example:1", "b.example:2"}), "a.example:1,b.example:2"},
      {"an empty list removes the option", update(11, {}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRendezvousServer server({{Port::Seen, false, false, c.update}, {}});
    use(server);
    // Set after `use`, which clears this option. The old value makes the second row meaningful: an
    // empty result there proves a removal, not an option that was never set.
    Config::set_option("rendezvous-servers", "old.example:5");
    ASSERT_TRUE(nat_probe_attempt());
    EXPECT_EQ(Config::get_option("rendezvous-servers"), c.servers);
    EXPECT_EQ(Config::get_serial(), c.update.serial);
    // The second probe still asks with the serial read before the first.
    ASSERT_EQ(server.probes().size(), 2u);
    EXPECT_EQ(server.probes()[1].request, REQUEST_OF_SERIAL_3);
  }
}

TEST_F(NatProbeTest, NothingListening_IsAnErrorAndStoresNoType) {
  std::string closed;
  {
    // Lives just long enough to yield an address. Its end, before the attempt, leaves that port
    // with no listener, so the connect is refused.
    FakeRendezvousServer gone;
    closed = gone.address_text();
  }
  qel_common::config::FALLBACK_RENDEZVOUS_HOSTS.set({closed});
  const auto result = nat_probe_attempt();
  // A failed connect comes back as an error, unlike a silent server, which gives false.
  ASSERT_FALSE(result);
  EXPECT_EQ(Config::get_nat_type(), 0);
}

TEST_F(NatProbeTest, TestThread_ProbesUntilATypeIsStored) {
  // The first attempt's first answer has port 0; the second attempt gets real answers.
  FakeRendezvousServer server({{Port::Zero}, {}});
  use(server);
  nat_test_thread(nat_probe_attempt);
  // Two attempts of two probes each: the first attempt goes on to its second probe despite port 0,
  // finds no type, and the loop pauses 2 * 0 + 1 = 1 step before the attempt that stores type 1.
  EXPECT_EQ(server.probes().size(), 4u);
  EXPECT_EQ(device_.sleeper().pauses(), std::vector{std::chrono::milliseconds(1)});
  EXPECT_EQ(Config::get_nat_type(), 1);
}

TEST_F(NatProbeTest, TestThreadWithProxyOrForcedWebSocket_ConnectsToNothing) {
  const struct {
    const char* name;
    bool proxy;
    const char* allow_websocket;
  } cases[] = {{"a proxy", true, ""}, {"WebSocket forced", false, "Y"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRendezvousServer server;
    use(server);
    // `use` leaves the proxy and "allow-websocket" alone, so each row sets both; the nullopt in
    // the second row removes the proxy left by the first.
    Config::set_socks(
        c.proxy ? std::optional(qel_common::config::Socks5Server{server.address_text(), "", ""})
                : std::nullopt);
    Config::set_option("allow-websocket", c.allow_websocket);
    nat_test_thread(nat_probe_attempt);
    EXPECT_TRUE(server.probes().empty());
    EXPECT_EQ(Config::get_nat_type(), 2);
  }
}

}  // namespace
}  // namespace libtessavar::common
