/*
 * Runs start_os_service where it is bound to return, with a server that cannot start, and checks
 * the captured log. The fixture gives the process its own application name and puts a plain file
 * where the socket folder belongs. That name is global, so it is put back afterwards.
 */
#include "src/platform/macos/start_os_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "src/common/username.h"

namespace libtessavar::platform::macos {
namespace {

using qel_common::config::APP_NAME;
using qel_common::log::testing::CaptureLog;

class StartOsService : public ::testing::Test {
 protected:
  // The old name is saved before the body replaces it. The process id keeps parallel test runs off
  // each other's folder, and the path is computed after the change so that it matches the one the
  // server will use.
  StartOsService() : saved_app_name_(APP_NAME.get()) {
    APP_NAME.set("qelos" + std::to_string(::getpid()));
    folder_ = std::filesystem::path(qel_common::config::Config::ipc_path("_service")).parent_path();
    // A file where the socket folder belongs: the server cannot start.
    std::ofstream(folder_) << "not a folder";
  }
  ~StartOsService() override {
    std::filesystem::remove(folder_);
    APP_NAME.set(saved_app_name_);
  }

  std::string saved_app_name_;
  std::filesystem::path folder_;
};

TEST_F(StartOsService, ServerCannotStart_LogsTheUserThenTheOutermostError) {
  CaptureLog capture;
  start_os_service();
  const std::vector<std::string> expected = {
      "Username: " + common::username(),
      "Failed to start ipc_service: failed to open ipc parent dir (no-follow): postfix=_service, "
      "parent=" +
          folder_.native() + ", err=Not a directory (os error 20)"};
  // Comparing the whole list also checks the order and that nothing else was logged.
  EXPECT_EQ(capture.messages(), expected);
  for (const auto& record : capture.records()) {
    EXPECT_EQ(record.target, "libtessavar::platform::macos");
  }
}

TEST_F(StartOsService, InfoDisabled_WritesNoUserLine) {
  // Capturing from Warn up turns Info off, so the error line is the only one left.
  CaptureLog capture(qel_common::log::Level::Warn);
  start_os_service();
  ASSERT_EQ(capture.messages().size(), 1u);
  // rfind with position 0 is a prefix test.
  EXPECT_EQ(capture.messages()[0].rfind("Failed to start ipc_service: ", 0), 0u);
}

}  // namespace
}  // namespace libtessavar::platform::macos
