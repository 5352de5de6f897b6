/*
 * Tests the client side against real local sockets. The fixture tests connect by postfix, once to
 * a listening socket and once to a missing one. The last test forks: the child connects by path
 * and echoes what it reads, while the parent sends messages one at a time and compares each echo.
 * Closing the parent's connection is what ends the child, whose exit status then tells whether it
 * saw a clean end.
 */
#include "src/ipc/transport/connect.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/testing/run_coroutine.h"
#include "libs/qel_common/src/testing/temp_dir.h"
#include "libs/qel_common/src/unique_fd.h"
#include "src/ipc/messages/testing/every_kind.h"

namespace libtessavar::ipc {
namespace {

namespace asio = boost::asio;
using qel_common::testing::run_coroutine;

qel_common::UniqueFd listen_at(const std::string& path) {
  qel_common::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path. The zeroed address supplies the terminating byte.
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener.get(), 4) != 0) {
    ADD_FAILURE() << "cannot listen at " << path << ": " << std::strerror(errno);
  }
  return listener;
}

// A socket folder of the caller's own, under an application name no other test uses.
class ConnectByPostfix : public ::testing::Test {
 protected:
  ConnectByPostfix() {
    qel_common::config::APP_NAME.set("ConnectTest" + std::to_string(::getpid()));
    folder_ = std::filesystem::path(qel_common::config::Config::ipc_path("_probe")).parent_path();
    std::filesystem::create_directories(folder_);
  }
  ~ConnectByPostfix() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  asio::io_context io_{1};
};

TEST_F(ConnectByPostfix, ReachesTheSocketOfItsChannel) {
  // The channel _probe has its socket at ipc_probe in the folder. The connect completes from the
  // backlog, so no accept is needed.
  const auto listener = listen_at((folder_ / "ipc_probe").string());
  const auto connection = run_coroutine(io_, connect(1000, "_probe"));
  EXPECT_TRUE(connection) << connection.error().message();
}

TEST_F(ConnectByPostfix, NoSocketFile_FailsAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  // The limit of 10 seconds is far above the 2 seconds allowed below, which shows that a missing
  // socket fails without waiting for the limit.
  const auto connection = run_coroutine(io_, connect(10'000, "_probe"));
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().os_error(), std::errc::no_such_file_or_directory);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// One message of every kind, each with its default content, and a few with more in them.
std::vector<Data> one_of_every_kind() {
  std::vector<Data> messages = testing::one_of_every_kind();
  // Mixes a two-byte UTF-8 character, quotes, a newline and a control character, which the JSON
  // text has to carry unchanged.
  messages.push_back(data::ChatMessage{"caf\xc3\xa9 \"quoted\"\n\x01"});
  messages.push_back(data::Options{std::map<std::string, std::string>{{"a", "1"}, {"b", ""}}});
  // The smallest 64-bit signed value, written as a subtraction because 9223372036854775808 does
  // not fit the signed type before the minus is applied.
  messages.push_back(data::ClickTime{-9'223'372'036'854'775'807 - 1});
  qel_common::config::Config config;
  config.id = "123456789";
  config.key_pair = {std::vector<uint8_t>(64, 7), std::vector<uint8_t>(32, 9)};
  config.keys_confirmed = {{"rs", true}};
  qel_common::config::Config2 config2;
  config2.nat_type = 2;
  config2.socks = qel_common::config::Socks5Server{"127.0.0.1:1080", "user", "secret"};
  config2.options = {{"allow-websocket", "Y"}};
  messages.push_back(data::SyncConfig{std::pair(config, config2)});
  return messages;
}

// The child: connects and echoes until the connection ends. Exits 0 after a clean end, 1 when
// anything else went wrong (a frame it could not read included).
[[noreturn]] void run_echo_client(const std::string& path) {
  asio::io_context io(1);
  // The lambda's closure is a temporary and the coroutine uses its captures, so the coroutine has
  // to finish within this expression, as it does when run_coroutine returns its result.
  const bool clean = run_coroutine(io, [&]() -> asio::awaitable<bool> {
    auto connection = co_await connect_with_path(5000, path);
    if (!connection) co_return false;
    for (;;) {
      auto next = co_await connection->next();
      // The parent closing its end arrives here as an error with this text, the one outcome that
      // counts as clean.
      if (!next) co_return next.error().message() == RESET_BY_PEER_TEXT;
      if (!*next) co_return false;  // a message it could not read
      const Data reply = std::move(**next);
      if (!co_await connection->send(reply)) co_return false;
    }
  }());
  ::_exit(clean ? 0 : 1);
}

// A child process connects with `connect_with_path` and echoes every message it reads; the
// parent wraps the accepted socket and sends one message of every kind.
TEST(ConnectWithPath, TwoProcesses_ExchangeEveryKindOfMessage) {
  qel_common::testing::TempDir dir;
  const std::string path = (dir.path() / "ipc_exchange").string();
  // Listening starts before the fork, so the child can connect even if the parent has not reached
  // accept4 yet.
  const auto listener = listen_at(path);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child never returns into the test: it leaves through _exit, which skips the exit handlers
  // and buffered output copied from the parent.
  if (child == 0) run_echo_client(path);

  const int accepted = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(accepted, 0);
  asio::io_context io(1);
  LocalSocket socket(io);
  // From here the socket owns the accepted descriptor and closes it.
  socket.assign(asio::local::stream_protocol(), accepted);
  {
    // The block ends the connection before waitpid. Otherwise the child would still wait for a
    // message while the parent waits for the child.
    Connection connection(std::move(socket));
    for (const Data& message : one_of_every_kind()) {
      const std::string text = to_json(message);
      SCOPED_TRACE("kind " + std::to_string(message.index()) + ": " + text);
      ASSERT_TRUE(run_coroutine(io, connection.send(message)));
      const auto echoed = run_coroutine(io, connection.next_timeout(5000));
      ASSERT_TRUE(echoed) << echoed.error().message();
      ASSERT_TRUE(*echoed);
      EXPECT_EQ(to_json(**echoed), text);
      EXPECT_TRUE(**echoed == message);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace libtessavar::ipc
