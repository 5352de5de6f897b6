#include "src/ipc/dispatcher/close.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libs/hostos/testing/fixed_command_line.h"
#include "libs/hostos/testing/simulated_platform.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/config/testing/fake_device.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/testing/temp_dir.h"
#include "src/privacy_mode/native_blackout.h"
#include "src/server/input_service/input_service.h"

namespace libtessavar::ipc {
namespace {

namespace fs = std::filesystem;

// In a process started with `args`, with privacy mode on and one key held: the close's first
// steps, then the main queue run as the process does before it ends. Reports on stderr what
// it saw, and ends.
[[noreturn]] void report_begin_close(const std::vector<std::string>& args) {
  qel_common::config::testing::FakeDevice device;  // the option the privacy-mode registry reads
  hostos::testing::SimulatedPlatform platform;
  hostos::testing::FixedCommandLine command_line(args);
  qel_common::log::testing::CaptureLog log;
  if (!MacSetPrivacyMode(true)) std::_Exit(1);
  server::input_service::record_pressed_key(uint64_t{1}, true);
  begin_close();
  platform.pump();
  const auto posted = platform.events().posted();
  const auto key_ups = std::count_if(posted.begin(), posted.end(), [](const auto& sent) {
    return sent.event.type == hostos::EventType::KeyUp;
  });
  std::fprintf(stderr, "logged %zu, %zd key up, privacy %s\n", log.count("Receive close message"),
               static_cast<ssize_t>(key_ups), platform.events().taps().empty() ? "off" : "on");
  std::_Exit(0);
}

// Each row runs in a child process: the at-exit key release happens once in a process's life,
// and this process must stay as it was for the tests after it.
TEST(CloseDeathTest, FirstSteps_ReleaseTheKeysAndLiftPrivacyModeOnlyOnTheServerSide) {
  const struct {
    std::vector<std::string> args;
    std::string seen;
  } cases[] = {
      {{"service"}, "logged 1, 1 key up, privacy on"},
      {{"service", "--server"}, "logged 1, 1 key up, privacy off"},
      {{"service", "--server-x"}, "logged 1, 1 key up, privacy on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    EXPECT_EXIT(report_begin_close(c.args), ::testing::ExitedWithCode(0), c.seen);
  }
}

// The main channel's folder is /tmp/<app>-<uid>, where anyone may plant a link in its place: the
// removal must never follow one into the folder it points at.
TEST(RemoveMainChannelSocket, RemovesTheSocketInItsFolderButNothingThroughALink) {
  qel_common::config::APP_NAME.set("qelclose" + std::to_string(::getpid()));
  const fs::path socket = qel_common::config::Config::ipc_path("");
  const fs::path folder = socket.parent_path();
  qel_common::testing::TempDir elsewhere;
  const fs::path bystander = elsewhere.write(socket.filename(), "");
  const struct {
    std::string name;
    void (*make_folder)(const fs::path& folder, const fs::path& elsewhere);
    bool socket_left;
  } cases[] = {
      {"a folder",
       [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         std::ofstream(f / "ipc").put('x');
       },
       false},
      {"a link to another folder",
       [](const fs::path& f, const fs::path& e) { fs::create_directory_symlink(e, f); }, true},
      {"nothing", [](const fs::path&, const fs::path&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    c.make_folder(folder, elsewhere.path());
    remove_main_channel_socket();
    EXPECT_EQ(fs::exists(fs::symlink_status(socket)), c.socket_left);
    EXPECT_TRUE(fs::exists(bystander));
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace libtessavar::ipc
