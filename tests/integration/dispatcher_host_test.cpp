// Every kind of message the dispatcher serves, sent over a real socket to the dispatcher's
// test host, which serves an unprotected channel, and the close request that ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "libs/lumbra/src/common/hwcodec/hwcodec_config.h"
#include "src/common/testing/fake_rendezvous_server.h"
#include "src/ipc/messages/data.h"
#include "src/ipc/messages/data_json.h"
#include "src/ipc/messages/testing/message_json.h"
#include "tests/integration/sandbox/peer.h"
#include "tests/integration/sandbox/service_sandbox.h"

namespace service_test {
namespace {

namespace fs = std::filesystem;
namespace data = libtessavar::ipc::data;
using libtessavar::ipc::Data;

constexpr char CHANNEL[] = "_dispatch";

// The answer to `request`, or none when nothing came within a short while.
std::optional<Data> exchange(Peer& peer, const Data& request) {
  EXPECT_TRUE(peer.send(request));
  auto next = peer.next(300ms);
  if (!next) return std::nullopt;
  EXPECT_TRUE(next->has_value()) << "an unreadable answer";
  return *next ? std::optional<Data>(std::move(**next)) : std::nullopt;
}

// The answer to `request` once `wanted` holds for it, or the last answer after 10 s: the
// network tests run on threads of their own and store their results when they are done.
template <typename Wanted>
std::optional<Data> answer_once(Peer& peer, const Data& request, Wanted wanted) {
  std::optional<Data> answer;
  for (int attempt = 0; attempt < 100; ++attempt) {
    answer = exchange(peer, request);
    if (wanted(answer)) break;
    std::this_thread::sleep_for(100ms);
  }
  return answer;
}

std::optional<Data> nat_type_once(Peer& peer, int32_t expected) {
  const Data wanted = data::NatType{expected};
  return answer_once(peer, data::NatType{},
                     [&](const std::optional<Data>& answer) { return answer == wanted; });
}

// The rendezvous server of the stored second record, as a configuration read hands it out.
std::string stored_rendezvous_server(const std::optional<Data>& answer) {
  const auto* sync = answer ? std::get_if<data::SyncConfig>(&*answer) : nullptr;
  return sync && sync->value ? sync->value->second.rendezvous_server : std::string();
}

class DispatcherHost : public ::testing::Test {
 protected:
  ~DispatcherHost() override {
    if (host_ > 0 && !ServiceSandbox::wait_exit(host_, 0ms)) {
      ::kill(host_, SIGKILL);
      ::waitpid(host_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(sandbox_.user_socket_path("").parent_path(), ignored);
  }

  // Starts the host on `postfix` and connects to it.
  Peer& start(std::string postfix, std::vector<std::string> arguments = {},
              const std::vector<std::string>& rendezvous_servers = {}) {
    socket_ = sandbox_.user_socket_path(postfix);
    host_ = sandbox_.spawn_host(postfix, std::move(arguments), rendezvous_servers);
    // Served within 10 s.
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (peer_.emplace(socket_).connected()) return *peer_;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the host did not serve; its log:\n" << sandbox_.log();
    return *peer_;
  }

  ServiceSandbox sandbox_;
  pid_t host_ = -1;
  fs::path socket_;
  std::optional<Peer> peer_;
};

TEST_F(DispatcherHost, EveryCase_ReadsAndWritesOverTheChannel) {
  Peer& peer = start(CHANNEL);
  ASSERT_TRUE(peer.connected());
  const qel_common::config::Socks5Server proxy{"127.0.0.1:1080", "user", "secret"};
  const std::string codec_record = R"({"signature":7})";
  const auto stored_codec_record =
      lumbra::common::hwcodec::HwCodecConfig::from_json(codec_record)->to_json();
  ASSERT_TRUE(stored_codec_record);
  // In order: each step may rest on what the ones before it wrote.
  const struct {
    Data request;
    std::optional<Data> answer;
  } steps[] = {
      {data::Options{{{{"allow-websocket", "Y"}}}}, Data(data::Options{})},
      {data::Options{}, Data(data::Options{{{{"allow-websocket", "Y"}}}})},
      {data::Socks{}, Data(data::Socks{})},
      {data::Socks{proxy}, std::nullopt},
      {data::Socks{}, Data(data::Socks{proxy})},
      {data::Socks{qel_common::config::Socks5Server{"", "user", "secret"}}, std::nullopt},
      {data::Socks{}, Data(data::Socks{})},
      {data::SocksWs{}, Data(data::SocksWs{std::pair(std::nullopt, "Y")})},
      {data::HwCodecConfig{}, Data(data::HwCodecConfig{})},
      {data::HwCodecConfig{codec_record}, std::nullopt},
      {data::HwCodecConfig{}, Data(data::HwCodecConfig{*stored_codec_record})},
      {data::WaylandScreencastRestoreToken{{"token", "GET"}}, std::nullopt},
      {data::WaylandScreencastRestoreToken{{"token", "get"}},
       Data(data::WaylandScreencastRestoreToken{{"token", ""}})},
      {data::WaylandScreencastRestoreToken{{"token", "clear"}},
       Data(data::WaylandScreencastRestoreToken{{"token", ""}})},
      {data::CheckHwcodec{}, std::nullopt},
      {data::TestRendezvousServer{}, std::nullopt},
      {data::ClickTime{}, Data(data::ClickTime{0})},
      {data::MouseMoveTime{}, Data(data::MouseMoveTime{0})},
      {data::VideoConnCount{}, Data(data::VideoConnCount{0})},
      {data::ControlPermissionsRemoteModify{}, Data(data::ControlPermissionsRemoteModify{})},
      {data::ConfirmedKey{}, Data(data::ConfirmedKey{})},
      {data::Config{{"no-such-name", std::nullopt}},
       Data(data::Config{{"no-such-name", std::nullopt}})},
      {data::SwitchSidesUuid{{"peer", "not a uuid", std::nullopt}},
       Data(data::SwitchSidesUuid{{"peer", "not a uuid", false}})},
      {data::Deployed{}, std::nullopt},
      {data::InstallOption{{{"key", "value"}}}, std::nullopt},
      {data::ControlledPeers{{"123456789"}}, std::nullopt},
      {data::RemoveTrustedDevices{}, std::nullopt},
      {data::ClearTrustedDevices{}, std::nullopt},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(libtessavar::ipc::to_json(step.request));
    EXPECT_EQ(exchange(peer, step.request), step.answer);
  }
  // A fresh UUID each time, which nothing pending ever matches.
  const auto handed_out = exchange(peer, data::SwitchSidesRequest{"peer"});
  ASSERT_TRUE(handed_out && std::holds_alternative<data::SwitchSidesRequest>(*handed_out));
  const std::string uuid = std::get<data::SwitchSidesRequest>(*handed_out).value;
  EXPECT_EQ(uuid.size(), 36u) << uuid;
  EXPECT_EQ(exchange(peer, data::SwitchSidesUuid{{"peer", uuid, std::nullopt}}),
            Data(data::SwitchSidesUuid{{"peer", uuid, false}}));
  EXPECT_TRUE(sandbox_.wait_for_log("socks updated", 2));
  // Forcing WebSocket started the NAT-type test, which settles on SYMMETRIC without probing.
  EXPECT_EQ(nat_type_once(peer, 2), Data(data::NatType{2}));
  EXPECT_EQ(ServiceSandbox::wait_exit(host_, 0ms), std::nullopt) << "the host ended";
}

// A proxy makes the connection indirect: the NAT-type test settles on SYMMETRIC without a
// probe. Dropping it makes the connection direct again: the test probes the rendezvous server,
// a scripted one that reports the source port it saw, from one local port to its two ports.
TEST_F(DispatcherHost, SocksWritesThatChangeTheWayOfConnecting_RunTheNatTypeTest) {
  libtessavar::common::testing::FakeRendezvousServer server;
  Peer& peer = start(CHANNEL, {}, {server.address_text()});
  ASSERT_TRUE(peer.connected());
  const qel_common::config::Socks5Server proxy{"127.0.0.1:1080", "", ""};
  EXPECT_EQ(exchange(peer, data::Socks{proxy}), std::nullopt);
  EXPECT_EQ(nat_type_once(peer, 2), Data(data::NatType{2}));
  EXPECT_TRUE(server.probes().empty());

  EXPECT_EQ(exchange(peer, data::Socks{qel_common::config::Socks5Server{}}), std::nullopt);
  EXPECT_EQ(nat_type_once(peer, 1), Data(data::NatType{1}));
  const auto probes = server.probes();
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_EQ(probes[0].server_port, server.port());
  EXPECT_EQ(probes[1].server_port, server.port() - 1);
  EXPECT_EQ(probes[0].source_port, probes[1].source_port);
  EXPECT_EQ(exchange(peer, data::Options{}),
            Data(data::Options{{{{"local-ip-addr", "127.0.0.1"}}}}));
}

// Of two candidates, one refuses connections: the latency test keeps the other as the stored
// rendezvous server.
TEST_F(DispatcherHost, TestRendezvousServer_KeepsTheCandidateThatConnects) {
  libtessavar::common::testing::FakeRendezvousServer server;
  const std::string reachable = server.address_text();
  Peer& peer = start(CHANNEL, {}, {"127.0.0.1:9", reachable});
  ASSERT_TRUE(peer.connected());
  EXPECT_EQ(exchange(peer, data::TestRendezvousServer{}), std::nullopt);
  const auto records = answer_once(peer, data::SyncConfig{}, [&](const auto& answer) {
    return stored_rendezvous_server(answer) == reachable;
  });
  EXPECT_EQ(stored_rendezvous_server(records), reachable);
}

TEST_F(DispatcherHost, CloseOfTheMainProcess_RemovesItsSocketRelaunchesAndEnds) {
  Peer& peer = start("");
  ASSERT_TRUE(peer.connected());
  Peer other(socket_);  // connected before the socket goes
  ASSERT_TRUE(other.connected());
  ASSERT_TRUE(peer.send(Data(data::Close{})));
  // The close handling waits 1.8 s in all; meanwhile other connections are served.
  ASSERT_TRUE(sandbox_.wait_for_log("Receive close message"));
  EXPECT_EQ(exchange(other, data::NatType{}), Data(data::NatType{0}));
  EXPECT_EQ(ServiceSandbox::wait_exit(host_, 10s), 255);
  host_ = -1;
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket_))) << socket_;
  const std::string asked = sandbox_.host_stderr();
  EXPECT_NE(asked.find("launch request (simulated; nothing started): open -n /Applications/" +
                       sandbox_.app_name() + ".app\n"),
            std::string::npos)
      << asked;
  EXPECT_NE(asked.find("GUI quit requested"), std::string::npos) << asked;
}

TEST_F(DispatcherHost, CloseOnTheServerSide_EndsAtOnceWithoutRelaunch) {
  Peer& peer = start(CHANNEL, {"--server"});
  ASSERT_TRUE(peer.connected());
  ASSERT_TRUE(peer.send(Data(data::Close{})));
  EXPECT_EQ(ServiceSandbox::wait_exit(host_, 10s), 255);
  host_ = -1;
  EXPECT_TRUE(sandbox_.log().find("Receive close message") != std::string::npos);
  EXPECT_EQ(sandbox_.host_stderr().find("launch request"), std::string::npos);
  // Only the main process hands its channel over; this one leaves it as it was.
  EXPECT_TRUE(fs::exists(fs::symlink_status(socket_)));
}

}  // namespace
}  // namespace service_test
