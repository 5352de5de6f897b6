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
#include <vector>

#include "libs/lumbra/src/common/hwcodec/hwcodec_config.h"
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
  Peer& start(std::string postfix, std::vector<std::string> arguments = {}) {
    socket_ = sandbox_.user_socket_path(postfix);
    host_ = sandbox_.spawn_host(postfix, std::move(arguments));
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
      {data::VideoConnCount{}, Data(data::VideoConnCount{0})},
      {data::ControlPermissionsRemoteModify{}, Data(data::ControlPermissionsRemoteModify{})},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(libtessavar::ipc::to_json(step.request));
    EXPECT_EQ(exchange(peer, step.request), step.answer);
  }
  EXPECT_TRUE(sandbox_.wait_for_log("socks updated", 2));
  // Forcing WebSocket started the NAT-type test, which settles on SYMMETRIC without probing
  // (within 10 s).
  std::optional<Data> nat_type;
  for (int attempt = 0; attempt < 100; ++attempt) {
    nat_type = exchange(peer, data::NatType{});
    if (nat_type == Data(data::NatType{2})) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(nat_type, Data(data::NatType{2}));
  EXPECT_EQ(ServiceSandbox::wait_exit(host_, 0ms), std::nullopt) << "the host ended";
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
