#include "src/ipc/server/accept_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "libs/hostos/testing/fake_console.h"
#include "libs/hostos/testing/fake_peer_credentials.h"
#include "libs/hostos/testing/override.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/testing/temp_dir.h"

namespace libtessavar::ipc {
namespace {

using namespace std::chrono_literals;
using boost::asio::local::stream_protocol;
using hostos::testing::FakeConsole;
using hostos::testing::FakePeerCredentials;
using hostos::testing::Override;
using qel_common::log::testing::CaptureLog;

// An accept loop on a socket in a temporary folder; every served connection is recorded and
// then kept open until the peer closes it.
class AcceptLoop : public ::testing::Test {
 protected:
  void start(const std::string& postfix) {
    Listener listener(ctx_, stream_protocol::endpoint(socket_path_));
    ConnectionHandler handler = [this](stream_protocol::socket socket,
                                       std::string served) -> boost::asio::awaitable<void> {
      served_.push_back(served);
      close_on_exec_.push_back(::fcntl(socket.native_handle(), F_GETFD) & FD_CLOEXEC);
      char byte;
      co_await boost::asio::async_read(socket, boost::asio::buffer(&byte, 1),
                                       boost::asio::as_tuple(boost::asio::use_awaitable));
    };
    boost::asio::co_spawn(ctx_, accept_loop(std::move(listener), postfix, handler),
                          boost::asio::detached);
  }

  stream_protocol::socket connect() {
    stream_protocol::socket client(ctx_);
    client.connect(stream_protocol::endpoint(socket_path_));
    return client;
  }

  // Runs the loop until the server closes the client's connection, or for at most 1 s.
  bool closed_by_server(stream_protocol::socket& client) {
    bool closed = false;
    char byte;
    client.async_read_some(boost::asio::buffer(&byte, 1),
                           [&](boost::system::error_code ec, size_t) {
                             closed = bool(ec);
                             ctx_.stop();
                           });
    ctx_.run_for(1s);
    return closed;
  }

  qel_common::testing::TempDir dir_;
  std::string socket_path_ = (dir_.path() / "ipc").native();
  std::vector<std::string> served_;
  std::vector<bool> close_on_exec_;  // of each served socket: a child must not inherit it
  boost::asio::io_context ctx_{1};
};

TEST_F(AcceptLoop, UnprotectedChannel_ServesEveryPeerWithoutChecks) {
  Override<hostos::PeerCredentials> stranger(std::make_unique<FakePeerCredentials>(4242, 12345));
  start("");
  auto first = connect();
  auto second = connect();  // served although the first connection is still open
  ctx_.run_for(200ms);
  EXPECT_EQ(served_, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(close_on_exec_, (std::vector<bool>{true, true}));
}

TEST_F(AcceptLoop, ProtectedChannel_RefusedPeer_IsDropped) {
  Override<hostos::PeerCredentials> stranger(std::make_unique<FakePeerCredentials>(4242, 12345));
  Override<hostos::Console> console(std::make_unique<FakeConsole>(0));
  start("_service");
  auto client = connect();
  EXPECT_TRUE(closed_by_server(client));
  EXPECT_TRUE(served_.empty());
}

TEST_F(AcceptLoop, ProtectedChannel_RootPeerOfTheSameExecutable_IsServed) {
  // This test process is the peer: its own executable, reported as root.
  Override<hostos::PeerCredentials> self(
      std::make_unique<FakePeerCredentials>(static_cast<uint32_t>(::getpid()), 0));
  start("_uinput_0");
  auto client = connect();
  ctx_.run_for(200ms);
  EXPECT_EQ(served_, std::vector<std::string>{"_uinput_0"});
}

TEST_F(AcceptLoop, OutOfDescriptors_PausesBetweenAttempts) {
  CaptureLog capture;
  start("");
  auto client = connect();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // Every descriptor number from the lowest free one up is now out of reach.
  int lowest_free = ::dup(0);
  ::close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  ctx_.run_for(350ms);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  // One attempt about every 100 ms, not thousands.
  size_t failures = capture.count(
      "Couldn't get client: Os { code: 24, kind: Uncategorized, message: \"Too many open "
      "files\" }");
  EXPECT_GE(failures, 2u);
  EXPECT_LE(failures, 6u);
  EXPECT_EQ(failures, capture.messages().size());
  ctx_.run_for(300ms);
  EXPECT_EQ(served_, std::vector<std::string>{""});
}

}  // namespace
}  // namespace libtessavar::ipc
