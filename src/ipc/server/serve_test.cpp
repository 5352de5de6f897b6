/*
 * Checks the one way serve returns: with the listener's set-up error, before any probe or
 * connection handling.
 */
#include "src/ipc/server/serve.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/locations.h"

namespace libtessavar::ipc {
namespace {

TEST(Serve, ListenerCannotBeSetUp_ReturnsItsError) {
  using qel_common::config::APP_NAME;
  std::string saved = APP_NAME.get();
  APP_NAME.set("qelserve" + std::to_string(::getpid()));
  std::filesystem::path folder =
      std::filesystem::path(qel_common::config::Config::ipc_path("_service")).parent_path();
  // A regular file where the socket folder belongs makes the folder check fail, which comes before
  // the probe in new_listener. The coroutine then ends, the loop runs out of work and serve
  // returns instead of blocking.
  std::ofstream(folder) << "not a folder";
  bool probed = false;
  bool served = false;

  auto result = serve(
      "_service",
      [&](std::string) -> boost::asio::awaitable<bool> {
        probed = true;
        co_return false;
      },
      [&](boost::asio::local::stream_protocol::socket,
          std::string) -> boost::asio::awaitable<void> {
        served = true;
        co_return;
      });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "failed to open ipc parent dir (no-follow): postfix=_service, parent=" +
                folder.native() + ", err=Not a directory (os error 20)");
  // Both callbacks must stay untouched, since the folder error ends the start first.
  EXPECT_FALSE(probed);
  EXPECT_FALSE(served);
  std::filesystem::remove(folder);
  APP_NAME.set(saved);
}

}  // namespace
}  // namespace libtessavar::ipc
