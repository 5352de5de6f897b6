/*
 * Exercises connect_local_socket against listeners made with raw system calls, so a test decides
 * for itself whether a socket listens and how long its queue is. Socket files live in the
 * fixture's temporary directory, and the coroutine runs to its end on the fixture's event loop
 * before a test looks at the result. Listener descriptors have to stay in scope during the
 * connect, since closing one would turn the case under test into a refusal.
 */
#include "src/ipc/transport/local_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "libs/qel_common/src/testing/run_coroutine.h"
#include "libs/qel_common/src/testing/temp_dir.h"
#include "libs/qel_common/src/unique_fd.h"

namespace libtessavar::ipc {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using qel_common::UniqueFd;
using qel_common::testing::run_coroutine;
using Clock = std::chrono::steady_clock;

// The copy has no length check, so the path must be shorter than sun_path; zero-initialising the
// address supplies the terminating NUL.
sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// A socket bound at `path` with the raw calls, so a test decides whether and with what
// backlog it listens.
UniqueFd bound_socket(const std::string& path, std::optional<int> backlog) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto address = address_of(path);
  // Without a backlog the condition stops before listen, which leaves a socket file that exists
  // but refuses connections.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      (backlog && ::listen(fd.get(), *backlog) != 0)) {
    // A fatal assertion needs a function returning void, so this records the failure and still
    // returns the descriptor.
    ADD_FAILURE() << "cannot set up " << path << ": " << std::strerror(errno);
  }
  return fd;
}

// Connects raw clients to `path` until the listener's backlog is full; they are kept open.
std::vector<UniqueFd> fill_backlog(const std::string& path) {
  std::vector<UniqueFd> clients;
  const auto address = address_of(path);
  for (;;) {
    // SOCK_NONBLOCK is what ends the loop: on a full queue a blocking connect would wait for room
    // instead of failing.
    UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
        0) {
      // Linux reports a full Unix-domain queue as EAGAIN. Another error also ends the loop, but
      // fails the test.
      EXPECT_EQ(errno, EAGAIN);
      return clients;
    }
    clients.push_back(std::move(client));
  }
}

// `length` counts the whole path, directory and slash included. It must not be below that prefix,
// or the unsigned subtraction wraps: with a 20-byte prefix, 103 gives 83 fill characters.
std::string path_of_length(const qel_common::testing::TempDir& dir, size_t length) {
  std::string path = dir.path().string() + "/";
  path.append(length - path.size(), 's');
  return path;
}

class ConnectLocalSocket : public ::testing::Test {
 protected:
  // The coroutine takes the path as a view; the caller's string, even a temporary, lives until
  // this call has returned the result.
  qel_common::Result<LocalSocket> connect(uint64_t ms, const std::string& path) {
    return run_coroutine(io_, connect_local_socket(ms, path));
  }

  // Sockets returned by `connect` belong to this context, so they must be destroyed before the
  // fixture is.
  asio::io_context io_{1};
  qel_common::testing::TempDir dir_;
};

TEST_F(ConnectLocalSocket, Refusals_FailAtOnceWithTheSystemError) {
  const std::string unbound = (dir_.path() / "missing").string();
  const std::string not_listening = (dir_.path() / "quiet").string();
  const auto quiet = bound_socket(not_listening, std::nullopt);
  struct Case {
    std::string path;
    std::errc error;
  };
  const Case cases[] = {
      {unbound, std::errc::no_such_file_or_directory},
      {not_listening, std::errc::connection_refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto start = Clock::now();
    const auto result = connect(10'000, c.path);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().os_error(), c.error);
    EXPECT_EQ(result.error().message(), std::make_error_code(c.error).message());
    // Two seconds against a limit of ten tells an immediate failure from a wait for the deadline,
    // with slack for a slow machine.
    EXPECT_LT(Clock::now() - start, 2s);
  }
}

// Pins both sides of the limit: 103 bytes and the NUL fill the 104 available, while 104 bytes
// would need 105. The path of 200 NULs breaks both rules and so fixes which complaint wins.
TEST_F(ConnectLocalSocket, PathLimits) {
  const std::string longest = path_of_length(dir_, SOCKET_PATH_ROOM - 1);
  const auto listener = bound_socket(longest, 4);
  struct Case {
    std::string name;
    std::string path;
    std::string error;  // empty: connects
  };
  // The explicit length 8 keeps the bytes from the NUL on, which a string built from the bare
  // literal would lose.
  const Case cases[] = {
      {"103 bytes", longest, ""},
      {"104 bytes", path_of_length(dir_, SOCKET_PATH_ROOM), "path must be shorter than SUN_LEN"},
      {"interior NUL", std::string("/tmp/a\0b", 8), "paths must not contain interior null bytes"},
      {"NUL and too long", std::string(200, '\0'), "paths must not contain interior null bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = connect(1000, c.path);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << result.error().message();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(), c.error);
      // Both complaints are the channel's own and carry no system error number.
      EXPECT_FALSE(result.error().is_os_error());
    }
  }
}

// On Linux a name that starts with NUL is in the abstract namespace, so an empty path sent with
// zero padding would look up such a name. EINVAL shows the address itself was rejected.
TEST_F(ConnectLocalSocket, EmptyPath_IsRefusedByTheSystemNotTakenAsAnAbstractName) {
  const auto result = connect(1000, "");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().os_error(), std::errc::invalid_argument);
}

// A listener with room lets the connect finish without waiting, so success must win over a limit
// that has already run out.
TEST_F(ConnectLocalSocket, ZeroLimitWithAListener_ConnectsRatherThanTimesOut) {
  const std::string path = (dir_.path() / "ready").string();
  const auto listener = bound_socket(path, 4);
  EXPECT_TRUE(connect(0, path));
}

TEST_F(ConnectLocalSocket, Connected_CarriesBytesBothWays) {
  const std::string path = (dir_.path() / "echo").string();
  const auto listener = bound_socket(path, 4);
  // A Unix stream connect completes once it is queued in the backlog, so one thread can connect
  // first and accept afterwards.
  auto result = connect(1000, path);
  ASSERT_TRUE(result);
  const UniqueFd server(::accept(listener.get(), nullptr, nullptr));
  ASSERT_TRUE(server.valid());
  ASSERT_EQ(::write(server.get(), "hi", 2), 2);
  char got[2];
  ASSERT_EQ(asio::read(*result, asio::buffer(got)), 2u);
  EXPECT_EQ(std::string(got, 2), "hi");
  EXPECT_EQ(asio::write(*result, asio::buffer("yo", 2)), 2u);
  ASSERT_EQ(::read(server.get(), got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "yo");
}

TEST_F(ConnectLocalSocket, FullBacklog_IsTriedAgainUntilTheLimit) {
  const std::string path = (dir_.path() / "busy").string();
  // On Linux a backlog of 0 still lets a connection queue, so `fill_backlog` connects until it is
  // refused rather than assuming a number.
  const auto listener = bound_socket(path, 0);
  const auto waiting = fill_backlog(path);
  const auto start = Clock::now();
  const auto result = connect(150, path);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "deadline has elapsed");
  // The lower bound shows that the full queue was not reported at once as a failure.
  EXPECT_GE(Clock::now() - start, 150ms);
}

TEST_F(ConnectLocalSocket, FullBacklog_ConnectsOnceTheListenerMakesRoom) {
  const std::string path = (dir_.path() / "busy").string();
  const auto listener = bound_socket(path, 0);
  const auto waiting = fill_backlog(path);
  UniqueFd accepted;
  // The coroutine shares `io_` with the connect and runs only while that loop runs. A retry that
  // blocked the thread would keep the timer from firing, and room would never appear.
  asio::co_spawn(
      io_,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer pause(io_, 50ms);
        // as_tuple hands back a timer error as a value instead of throwing it out of the
        // coroutine.
        co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
        accepted.reset(::accept(listener.get(), nullptr, nullptr));
      },
      asio::detached);
  const auto start = Clock::now();
  const auto result = connect(10'000, path);
  EXPECT_TRUE(result) << result.error().message();
  EXPECT_TRUE(accepted.valid());
  EXPECT_LT(Clock::now() - start, 2s);
}

}  // namespace
}  // namespace libtessavar::ipc
