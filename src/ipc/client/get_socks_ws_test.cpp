#include "src/ipc/client/get_socks_ws.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/testing/run_coroutine.h"
#include "src/ipc/messages/testing/message_json.h"
#include "src/ipc/transport/connection.h"

namespace libtessavar::ipc {
namespace {

namespace asio = boost::asio;
using qel_common::config::Config;
using qel_common::config::Socks5Server;
using qel_common::testing::run_coroutine;

const Socks5Server LOCAL_PROXY{"local:1080", "me", "mine"};
const SocksWsPair LOCAL_PAIR{LOCAL_PROXY, "Y"};

// What the stand-in for the user's main process does with the one connection it accepts.
enum class Peer { Answers, Silent, HangsUp };

// This process's own settings, and the user's main channel under an application name no other
// test uses.
class GetSocksWsTest : public ::testing::Test {
 protected:
  GetSocksWsTest() {
    qel_common::config::APP_NAME.set("SocksWsTest" + std::to_string(::getpid()));
    Config::set_socks(LOCAL_PROXY);
    Config::set_option("allow-websocket", "Y");
    socket_path_ = Config::ipc_path("");
    std::filesystem::create_directories(std::filesystem::path(socket_path_).parent_path());
  }
  ~GetSocksWsTest() override {
    std::filesystem::remove_all(std::filesystem::path(socket_path_).parent_path());
  }

  // Listens on the main channel and serves one connection as `peer` says; it ends when the
  // asking side has closed its end.
  void serve_once(Peer peer, Data answer = data::SocksWs{}) {
    acceptor_.emplace(io_, asio::local::stream_protocol::endpoint(socket_path_));
    asio::co_spawn(io_, serve(*acceptor_, peer, std::move(answer)), asio::detached);
  }

  static asio::awaitable<void> serve(asio::local::stream_protocol::acceptor& acceptor, Peer peer,
                                     Data answer) {
    Connection conn(co_await acceptor.async_accept(asio::use_awaitable));
    auto question = co_await conn.next();
    EXPECT_TRUE(question && *question && std::holds_alternative<data::SocksWs>(**question));
    if (peer == Peer::HangsUp) co_return;
    if (peer == Peer::Answers) {
      EXPECT_TRUE(co_await conn.send(answer));
    }
    // Until the asking side closes.
    while (co_await conn.next()) {
    }
  }

  SocksWsPair ask() { return run_coroutine(io_, get_socks_ws()); }

  qel_common::config::testing::FakeDevice device_;
  std::string socket_path_;
  asio::io_context io_{1};
  std::optional<asio::local::stream_protocol::acceptor> acceptor_;
};

TEST_F(GetSocksWsTest, NobodyListening_GivesTheLocalSettingsAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(), LOCAL_PAIR);
  // A missing socket fails the connect at once; its limit is one second in any case.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(GetSocksWsTest, Answer_IsTheResultAndIsKeptAsTheLocalSettings) {
  struct Row {
    const char* name;
    SocksWsPair answered;
  };
  const Row rows[] = {
      {"a proxy", {Socks5Server{"remote:1080", "you", "yours"}, "N"}},
      {"no proxy and no option", {std::nullopt, ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Config::set_socks(LOCAL_PROXY);
    Config::set_option("allow-websocket", "Y");
    serve_once(Peer::Answers, data::SocksWs{row.answered});
    EXPECT_EQ(ask(), row.answered);
    EXPECT_EQ(Config::get_socks(), row.answered.first);
    EXPECT_EQ(Config::get_option("allow-websocket"), row.answered.second);
    acceptor_.reset();
    std::filesystem::remove(socket_path_);
  }
}

TEST_F(GetSocksWsTest, NoUsableAnswer_GivesTheLocalSettingsUnchanged) {
  struct Row {
    const char* name;
    Peer peer;
    Data answer;
  };
  const Row rows[] = {
      {"an answer without content", Peer::Answers, data::SocksWs{}},
      {"an answer of another kind", Peer::Answers, data::NatType{1}},
      {"the peer hangs up", Peer::HangsUp, data::SocksWs{}},
      // Waits out the one-second limit of the read.
      {"the peer never answers", Peer::Silent, data::SocksWs{}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    serve_once(row.peer, row.answer);
    EXPECT_EQ(ask(), LOCAL_PAIR);
    EXPECT_EQ(Config::get_socks(), LOCAL_PROXY);
    acceptor_.reset();
    std::filesystem::remove(socket_path_);
  }
}

}  // namespace
}  // namespace libtessavar::ipc
