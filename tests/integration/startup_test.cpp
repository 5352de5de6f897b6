// Start-up of the service binary: what it leaves on disk, a second instance, and a restart
// after the first was killed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/integration/sandbox/peer.h"
#include "tests/integration/sandbox/service_sandbox.h"

namespace service_test {
namespace {

namespace fs = std::filesystem;

struct stat lstat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

std::string own_user_name() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr ? entry->pw_name : "unknown";
}

TEST(StartUp, FirstStart_LeavesSocketPidFileAndLogInTheirPlaces) {
  ServiceSandbox sandbox;
  ASSERT_TRUE(sandbox.start());

  const auto folder = lstat_of(sandbox.socket_folder());
  EXPECT_EQ(folder.st_mode, S_IFDIR | 0711);
  EXPECT_EQ(folder.st_uid, ::geteuid());
  EXPECT_EQ(lstat_of(sandbox.socket_path()).st_mode, S_IFSOCK | 0666);
  const fs::path pid_file = sandbox.socket_path().native() + ".pid";
  EXPECT_EQ(lstat_of(pid_file).st_mode, S_IFREG | 0600);
  EXPECT_EQ(read_file(pid_file), std::to_string(sandbox.pid()));

  // The log sits under the customised name, so the customisation came before logging; the
  // user line comes before the server's start.
  ASSERT_TRUE(sandbox.wait_for_log("Started protected ipc service server: postfix=_service"));
  const std::string log = sandbox.log();
  const size_t user_line = log.find("] INFO [src/platform/macos/start_os_service.cpp:");
  ASSERT_NE(user_line, std::string::npos) << log;
  EXPECT_NE(log.find("Username: " + own_user_name() + "\n", user_line), std::string::npos);
  EXPECT_LT(user_line, log.find("Started protected ipc service server"));
}

// Otherwise the listening socket could become descriptor 1, and any write to standard output
// would go to the channel.
TEST(StartUp, StandardDescriptorsClosed_AreReopenedOnDevNull) {
  if (::geteuid() != 0) GTEST_SKIP() << NEEDS_ROOT;
  ServiceSandbox sandbox;
  ASSERT_TRUE(sandbox.start(ServiceSandbox::StandardDescriptors::Closed));
  for (int fd = 0; fd <= 2; ++fd) {
    SCOPED_TRACE(fd);
    EXPECT_EQ(
        fs::read_symlink("/proc/" + std::to_string(sandbox.pid()) + "/fd/" + std::to_string(fd)),
        "/dev/null");
  }
  Peer peer(sandbox);
  EXPECT_TRUE(peer.fetch());
}

TEST(StartUp, SecondInstance_FailsToBindAndExitsZero) {
  if (::geteuid() != 0) GTEST_SKIP() << NEEDS_ROOT;
  ServiceSandbox sandbox;
  ASSERT_TRUE(sandbox.start());

  EXPECT_EQ(ServiceSandbox::wait_exit(sandbox.spawn(), 10s), 0);
  const std::string in_use = "Address already in use (os error 98)";
  EXPECT_EQ(sandbox.log_count("Failed to start ipc_service server at path " +
                              sandbox.socket_path().native() + ": " + in_use),
            1u);
  EXPECT_EQ(sandbox.log_count("Failed to start ipc_service: " + in_use), 1u);
  Peer peer(sandbox);
  EXPECT_TRUE(peer.fetch());  // the first instance serves on
}

TEST(StartUp, RestartAfterKill_ReplacesTheStaleSocketAndRemovesAPlantedLink) {
  if (::geteuid() != 0) GTEST_SKIP() << NEEDS_ROOT;
  ServiceSandbox sandbox;
  for (bool plant_link : {false, true}) {
    SCOPED_TRACE(plant_link ? "socket path is a planted link" : "stale socket");
    ASSERT_TRUE(sandbox.start());
    sandbox.kill_hard();
    ASSERT_TRUE(fs::is_socket(fs::symlink_status(sandbox.socket_path())));
    qel_common::testing::TempDir outside;
    const fs::path target = outside.write("target", "kept");
    if (plant_link) {
      fs::remove(sandbox.socket_path());
      fs::create_symlink(target, sandbox.socket_path());
    }

    ASSERT_TRUE(sandbox.start());
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(sandbox.socket_path())));
    EXPECT_EQ(outside.read("target"), "kept");
    Peer peer(sandbox);
    EXPECT_TRUE(peer.fetch());
    sandbox.kill_hard();
  }
}

std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the service as the hardware-codec check's child; its exit status, or nothing when it is
// still running after 10 s (it is killed then, so a failing test leaves no process behind).
std::optional<int> run_as_check_child(const ServiceSandbox& sandbox) {
  const pid_t child =
      sandbox.spawn(ServiceSandbox::StandardDescriptors::Inherited, {"--check-hwcodec-config"});
  auto status = ServiceSandbox::wait_exit(child, 10s);
  if (!status) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  return status;
}

// Started as the hardware-codec check's child, the service must not act as a second instance:
// that one's first log record would move the live instance's log file aside, and its start-up
// would probe the live socket.
TEST(StartUp, CheckHwcodecArgument_EndsAtOnceTouchingNoFileOrSocket) {
  ServiceSandbox sandbox;
  EXPECT_EQ(run_as_check_child(sandbox), 0);
  EXPECT_TRUE(fs::is_empty(sandbox.home()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(sandbox.socket_folder())));

  ASSERT_TRUE(sandbox.start());
  ASSERT_TRUE(sandbox.wait_for_log("Started protected ipc service server: postfix=_service"));
  const fs::path log_folder = sandbox.log_file().parent_path();
  const auto log_entries = entries_of(log_folder);
  const ino_t log_inode = lstat_of(sandbox.log_file()).st_ino;
  const std::string log = sandbox.log();
  EXPECT_EQ(run_as_check_child(sandbox), 0);
  EXPECT_EQ(entries_of(log_folder), log_entries);
  EXPECT_EQ(lstat_of(sandbox.log_file()).st_ino, log_inode);
  EXPECT_EQ(sandbox.log(), log);  // the live instance saw no connection either
}

}  // namespace
}  // namespace service_test
