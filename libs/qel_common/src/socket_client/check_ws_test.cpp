#include "libs/qel_common/src/socket_client/check_ws.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/qel_common/src/config/rendezvous.h"
#include "libs/qel_common/src/config/settings_maps.h"

namespace qel_common::websocket {
namespace {

using config::FALLBACK_RENDEZVOUS_HOSTS;
using config::FORCED_OPTIONS;

// Forces the options the rule reads and names the rendezvous server, for one test.
class CheckWs : public ::testing::Test {
 protected:
  void TearDown() override {
    FORCED_OPTIONS.set(saved_options_);
    FALLBACK_RENDEZVOUS_HOSTS.set(saved_hosts_);
  }
  void force(const std::string& key, const std::string& value) {
    FORCED_OPTIONS.write([&](auto& options) { options[key] = value; });
  }

 private:
  config::SettingsMap saved_options_ = FORCED_OPTIONS.get();
  std::vector<std::string> saved_hosts_ = FALLBACK_RENDEZVOUS_HOSTS.get();
};

struct Row {
  std::string endpoint;
  std::string result;
};

void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.endpoint);
    EXPECT_EQ(check_ws(row.endpoint), row.result);
  }
}

TEST_F(CheckWs, WebSocketNotAllowed_EndpointUnchanged) {
  FALLBACK_RENDEZVOUS_HOSTS.set({"rs.example"});
  expect_rows({{"192.0.2.1:21116", "192.0.2.1:21116"}, {"h:21116", "h:21116"}});
  force("allow-websocket", "y");
  expect_rows({{"192.0.2.1:21116", "192.0.2.1:21116"}});
}

TEST_F(CheckWs, DefaultRendezvousPort_MapsPortsAndPaths) {
  FALLBACK_RENDEZVOUS_HOSTS.set({"rs.example"});
  force("allow-websocket", "Y");
  expect_rows({
      {"192.0.2.1:21116", "ws://192.0.2.1:21118"},
      {"192.0.2.1:21117", "ws://192.0.2.1:21119"},
      {"192.0.2.1:21115", "ws://192.0.2.1:21118"},
      // A signed port reads as a port, but the text is then no IPv4 endpoint: it is named
      // like a host.
      {"192.0.2.1:+21116", "ws://192.0.2.1/ws/id"},
      {"192.0.2.1:70000", "ws://192.0.2.1:70002"},
      {"[2001:db8::1]:21116", "ws://[2001:db8::1]:21118"},
      {"h:21116", "ws://h/ws/id"},
      {"h:21115", "ws://h/ws/id"},
      {"h:21117", "ws://h/ws/relay"},
      // The port sum is taken in 64 bits.
      {"h:2147483647", "ws://h/ws/relay"},
      {"192.0.2.1:2147483647", "ws://192.0.2.1:2147483649"},
      {"", ""},
      {"::1", "::1"},
      {"2001:db8::1:21116", "2001:db8::1:21116"},
      {"h", "h"},
      {"h:0", "h:0"},
      {"h:-5", "h:-5"},
      {"h:x", "h:x"},
      {"h:80/path", "h:80/path"},
      {"h:1:2", "h:1:2"},
      {"wss://h:21116", "wss://h:21116"},
      {"ws://h", "ws://h"},
  });
}

TEST_F(CheckWs, ApiServer_ChoosesSecureSchemeForHostNamesOnly) {
  FALLBACK_RENDEZVOUS_HOSTS.set({"rs.example"});
  force("allow-websocket", "Y");
  force("api-server", "https://api.example");
  expect_rows({{"h:21116", "wss://h/ws/id"}, {"192.0.2.1:21116", "ws://192.0.2.1:21118"}});
  force("api-server", "HTTPS://api.example");
  expect_rows({{"h:21116", "ws://h/ws/id"}});
  force("api-server", "http");
  expect_rows({{"h:21116", "ws://h/ws/id"}});
}

TEST_F(CheckWs, ConfiguredRendezvousPort_MovesTheIdPorts) {
  FALLBACK_RENDEZVOUS_HOSTS.set({"rs.example:30000"});
  force("allow-websocket", "Y");
  expect_rows({
      {"192.0.2.1:30000", "ws://192.0.2.1:30002"},
      {"192.0.2.1:29999", "ws://192.0.2.1:30002"},
      {"h:29999", "ws://h/ws/id"},
      {"h:21116", "ws://h/ws/relay"},
      {"192.0.2.1:21116", "ws://192.0.2.1:21118"},
  });
}

}  // namespace
}  // namespace qel_common::websocket
