/*
 * Runs the probe against a small server on a real local socket, with both sides on one
 * `io_context`. `listen` has to come first: it creates the listener and queues the server
 * coroutine, which gets its turn once `probe` drives the context. The application name is
 * process-wide state that decides the socket paths, so the fixture changes it for a test and puts
 * it back afterwards.
 */
#include "src/ipc/fs/probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/testing/run_coroutine.h"
#include "src/ipc/server/listener.h"
#include "src/ipc/transport/connection.h"

namespace libtessavar::ipc::ipc_fs {
namespace {

namespace fs = std::filesystem;
using boost::asio::local::stream_protocol;
using qel_common::config::APP_NAME;
using qel_common::config::Config;

// What the server on the probed socket does with the request it reads.
using Answer = std::function<boost::asio::awaitable<void>(Connection&)>;

// Each test listens on the sockets of an application name of its own.
class Probe : public ::testing::Test {
 protected:
  Probe() : saved_app_name_(APP_NAME.get()) {
    // The process id keeps test processes that run side by side apart: process 77 uses
    // "qelprobe77".
    APP_NAME.set("qelprobe" + std::to_string(::getpid()));
  }
  ~Probe() override {
    // The paths must be worked out before the saved name is restored, or this would delete the
    // folders of the real application name.
    for (const char* postfix : {"_service", ""}) {
      fs::remove_all(fs::path(Config::ipc_path(postfix)).parent_path());
    }
    APP_NAME.set(saved_app_name_);
  }

  // Serves one connection on the socket of `postfix`: reads one message, then `answer`.
  void listen(const std::string& postfix, Answer answer) {
    const fs::path socket_path = Config::ipc_path(postfix);
    fs::create_directories(socket_path.parent_path());
    // Created before the coroutine is queued, which accepts through it.
    listener_.emplace(ctx_, stream_protocol::endpoint(socket_path.native()));
    boost::asio::co_spawn(
        ctx_,
        [this, answer]() -> boost::asio::awaitable<void> {
          // `as_tuple` returns an accept error as a value, so a failed accept ends the coroutine
          // without an exception.
          auto [ec, socket] =
              co_await listener_->async_accept(boost::asio::as_tuple(boost::asio::use_awaitable));
          if (ec) co_return;
          Connection conn(std::move(socket));
          auto request = co_await conn.next();
          requests_read_ += request && *request ? 1 : 0;
          co_await answer(conn);
        },
        boost::asio::detached);
  }

  bool probe(const std::string& postfix) {
    return qel_common::testing::run_coroutine(ctx_, probe_existing_listener(postfix));
  }

  // Declared before `listener_` and so destroyed after it, as the listener uses this context.
  boost::asio::io_context ctx_{1};
  std::optional<Listener> listener_;
  std::string saved_app_name_;
  int requests_read_ = 0;
};

// The coroutine reads `message` from the closure, which must therefore outlive it; the copy of
// `answer` captured in `listen` does.
Answer reply_with(Data message) {
  return [message](Connection& conn) -> boost::asio::awaitable<void> {
    (void)co_await conn.send(message);
  };
}

// Waiting for a second message keeps the connection open; returning at once would close it and
// test a different case.
Answer stay_silent() {
  return [](Connection& conn) -> boost::asio::awaitable<void> { (void)co_await conn.next(); };
}

TEST_F(Probe, NoSocket_FindsNoServer) {
  EXPECT_FALSE(probe("_service"));
  EXPECT_FALSE(probe(""));
}

TEST_F(Probe, UnprotectedChannel_AnyListenerIsLive) {
  listen("", [](Connection&) -> boost::asio::awaitable<void> { co_return; });
  EXPECT_TRUE(probe(""));
}

TEST_F(Probe, ServiceChannel_OnlyAReplyWithBothRecordsIsLive) {
  struct Case {
    const char* server;
    Answer answer;
    bool live;
  };
  const Case cases[] = {
      {"answers with both records",
       reply_with(Data(data::SyncConfig{
           std::pair{qel_common::config::Config{}, qel_common::config::Config2{}}})),
       true},
      {"answers with an empty sync", reply_with(Data(data::SyncConfig{})), false},
      {"answers with another kind", reply_with(Data(data::Test{})), false},
      {"closes without an answer", [](Connection&) -> boost::asio::awaitable<void> { co_return; },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    listen("_service", c.answer);
    EXPECT_EQ(probe("_service"), c.live);
    EXPECT_EQ(requests_read_, 1);  // the request is a well-formed message
    // The cases share one fixture, so the count starts again at 0 and the socket file goes, since
    // a bind to an existing path fails.
    requests_read_ = 0;
    listener_.reset();
    fs::remove(Config::ipc_path("_service"));
  }
}

// A listener that reads and never answers (a hung copy, or another program) holds the start-up
// only until the reply limit.
TEST_F(Probe, ServiceChannel_SilentListener_IsDead) {
  listen("_service", stay_silent());
  EXPECT_FALSE(probe("_service"));
}

}  // namespace
}  // namespace libtessavar::ipc::ipc_fs
