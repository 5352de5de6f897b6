/*
 * Runs new_listener against real folders and sockets and checks what it returns, logs and leaves
 * on disk. The fixture gives each test its own application name, from which Config::ipc_path
 * derives the paths. Its start method drives the coroutine to the end on the fixture's event loop,
 * with a fake probe that counts its calls and answers with probe_finds_server_. Many tests plant
 * something at the folder, socket or pid path first and then look at the outcome. A returned
 * listener keeps listening while the test holds it, so a second start in the same test meets a
 * live socket.
 */
#include "src/ipc/server/listener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/locations.h"
#include "libs/qel_common/src/log/testing/capture.h"
#include "libs/qel_common/src/testing/temp_dir.h"

namespace libtessavar::ipc {
namespace {

namespace fs = std::filesystem;
using boost::asio::local::stream_protocol;
using qel_common::config::APP_NAME;
using qel_common::config::Config;
using qel_common::log::testing::CaptureLog;

// Uses lstat, so a symbolic link reports its own type and not that of its target. The result
// includes the type bits: comparing it with S_IFREG | 0600 checks at once that the path is a
// regular file and that its permissions are exact.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The kernel completes a connect to a local stream socket as soon as it is queued in the
// listener's backlog, so this gives true although nobody calls accept. The connect is synchronous,
// so the context needs no run.
bool accepts_connections(const std::string& socket_path) {
  boost::asio::io_context ctx;
  stream_protocol::socket client(ctx);
  boost::system::error_code ec;
  client.connect(stream_protocol::endpoint(socket_path), ec);
  return !ec;
}

// Each test gets an application name of its own, so its socket folders under /tmp are its own.
class NewListener : public ::testing::Test {
 protected:
  NewListener() : saved_app_name_(APP_NAME.get()) {
    static int counter = 0;
    // The counter is shared by all fixture objects of the process: process 4321 gets
    // qeltest4321x0, then qeltest4321x1. The x keeps process 1 with count 11 apart from process 11
    // with count 1.
    app_name_ = "qeltest" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
    APP_NAME.set(app_name_);
  }
  ~NewListener() override {
    // folder() sets the test's own name again before it builds a path, so the saved name must be
    // restored after the removals, not before.
    for (const char* postfix : {"_service", ""}) fs::remove_all(folder(postfix));
    APP_NAME.set(saved_app_name_);
  }

  // The application name is process-wide and the path depends on it, so it is set here on each
  // call. A test that assigns a new app_name_ in its body therefore gets matching paths from here
  // and from start.
  fs::path folder(const std::string& postfix) const {
    APP_NAME.set(app_name_);
    return fs::path(Config::ipc_path(postfix)).parent_path();
  }

  // Spawns new_listener and runs the loop until no work is left, by which time out is filled. The
  // acceptor in the result has no pending operation, so it does not keep run from returning. The
  // spawned lambda refers to locals of this call, which is sound because run finishes before they
  // go away.
  qel_common::Result<Listener> start(const std::string& postfix) {
    APP_NAME.set(app_name_);
    std::optional<qel_common::Result<Listener>> out;
    ListenerProbe probe = [this](std::string) -> boost::asio::awaitable<bool> {
      ++probe_calls_;
      co_return probe_finds_server_;
    };
    boost::asio::co_spawn(
        ctx_,
        [&]() -> boost::asio::awaitable<void> {
          out.emplace(co_await new_listener(postfix, probe));
        },
        boost::asio::detached);
    // A loop that ran out of work stays stopped. Without the restart, a second start in one test
    // would return from run at once and leave out empty.
    ctx_.restart();
    ctx_.run();
    return std::move(*out);
  }

  // The bind failed with the OS error `os_text`, which was logged once.
  static void expect_bind_failure(const qel_common::Result<Listener>& listener,
                                  const CaptureLog& capture, const std::string& os_text) {
    // A failed ASSERT leaves just this helper, before the error of a successful result would be
    // read.
    ASSERT_FALSE(listener);
    EXPECT_EQ(listener.error().message(), os_text);
    EXPECT_EQ(capture.count("Failed to start ipc_service server at path " +
                            Config::ipc_path("_service") + ": " + os_text),
              1u);
  }

  boost::asio::io_context ctx_{1};
  std::string saved_app_name_;
  std::string app_name_;
  int probe_calls_ = 0;
  bool probe_finds_server_ = false;
  qel_common::testing::TempDir outside_;
};

TEST_F(NewListener, FirstStart_CreatesFolderSocketAndPidFile) {
  struct Case {
    std::string postfix;
    mode_t folder_mode;
    mode_t socket_mode;
    std::string started;  // {P} is the socket path
  };
  const Case cases[] = {
      {"_service", 0711, 0666, "Started protected ipc service server: postfix=_service"},
      {"_uinput_1", 0711, 0666, "Started ipc_uinput_1 server at path: {P}"},
      {"", 0700, 0600, "Started ipc server at path: {P}"},
  };
  // A file-creation mask that takes bits off the new folder: its mode is set afterwards.
  mode_t saved_mask = ::umask(077);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.postfix);
    CaptureLog capture;
    // The count adds up over starts, so each case begins again from zero.
    probe_calls_ = 0;
    auto listener = start(c.postfix);
    ASSERT_TRUE(listener) << listener.error().message();

    std::string socket_path = Config::ipc_path(c.postfix);
    std::string started = c.started;
    if (size_t at = started.find("{P}"); at != std::string::npos) {
      started.replace(at, 3, socket_path);
    }
    EXPECT_EQ(capture.messages(), std::vector<std::string>{started});
    EXPECT_EQ(capture.records()[0].target, "libtessavar::ipc");
    // A first start finds no pid file, so the extra probe is skipped and the unconditional one
    // makes the single call.
    EXPECT_EQ(probe_calls_, 1);
    // Under the mask 077 a folder created with 0711 would come out as 0700, and a new socket would
    // have no bits for group and others. The expected modes hold because they are set after
    // creation.
    EXPECT_EQ(mode_of(folder(c.postfix)), S_IFDIR | c.folder_mode);
    EXPECT_EQ(mode_of(socket_path), S_IFSOCK | c.socket_mode);
    EXPECT_EQ(mode_of(socket_path + ".pid"), S_IFREG | 0600);
    EXPECT_EQ(read_file(socket_path + ".pid"), std::to_string(::getpid()));
    EXPECT_TRUE(accepts_connections(socket_path));
    EXPECT_TRUE(::fcntl(listener->native_handle(), F_GETFD) & FD_CLOEXEC);
  }
  ::umask(saved_mask);
}

TEST_F(NewListener, UnsafeFolders_Fail) {
  struct Case {
    std::string name;
    void (*plant)(const fs::path& folder, const fs::path& outside);
    std::string error;  // {F} is the folder
  };
  const Case cases[] = {
      {"link to a folder",
       [](const fs::path& folder, const fs::path& outside) {
         fs::create_directory_symlink(outside, folder);
       },
       "failed to open ipc parent dir (no-follow): postfix=_service, parent={F}, err=Not a "
       "directory (os error 20)"},
      {"a file", [](const fs::path& folder, const fs::path&) { std::ofstream(folder) << "x"; },
       "failed to open ipc parent dir (no-follow): postfix=_service, parent={F}, err=Not a "
       "directory (os error 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = folder("_service");
    // Removes the link planted by the previous case, not the folder it points to.
    fs::remove_all(dir);
    c.plant(dir, outside_.path());
    auto listener = start("_service");
    ASSERT_FALSE(listener);
    std::string expected = c.error;
    expected.replace(expected.find("{F}"), 3, dir.native());
    EXPECT_EQ(listener.error().message(), expected);
    // Nothing may have been created through the planted link.
    EXPECT_TRUE(fs::is_empty(outside_.path()));
  }
}

TEST_F(NewListener, NulByteInFolderPath_Fails) {
  // The length is given because a string built from the literal alone would end at the zero byte.
  app_name_ = std::string("a\0b", 3);
  auto listener = start("_service");
  ASSERT_FALSE(listener);
  // In the folder path, /tmp/ takes positions 0 to 4 and the letter a position 5, which puts the
  // zero byte at 6.
  EXPECT_EQ(listener.error().message(), "nul byte found in provided data at position: 6");
  EXPECT_EQ(listener.error().os_error(), std::errc::invalid_argument);
}

TEST_F(NewListener, PathTooLongForASocket_FailsToBind) {
  // With /tmp/ (5), the letters (100) and /ipc_service (12), the path has at least 117 characters
  // before the process id is counted, more than the 108 bytes of sun_path on Linux. The folder
  // name is still short enough to create, so the start gets as far as the length check in
  // bind_listener.
  app_name_ = std::string(100, 'q') + std::to_string(::getpid());
  CaptureLog capture;
  expect_bind_failure(start("_service"), capture, "File name too long (os error 36)");
}

// What an earlier instance or another user may have left at the socket's path.
TEST_F(NewListener, LeftoverAtSocketPath_IsRemovedWithoutFollowingLinks) {
  struct Case {
    std::string name;
    void (*plant)(const std::string& socket_path, const fs::path& outside);
  };
  const Case cases[] = {
      {"socket of a dead instance",
       [](const std::string& socket_path, const fs::path&) {
         boost::asio::io_context ctx;
         // Destroying the acceptor closes the descriptor but leaves the socket file behind, as a
         // process that died would.
         stream_protocol::acceptor dead(ctx, stream_protocol::endpoint(socket_path));
       }},
      {"link to a file",
       [](const std::string& socket_path, const fs::path& outside) {
         fs::create_symlink(outside / "keep", socket_path);
       }},
      {"empty folder",
       [](const std::string& socket_path, const fs::path&) { fs::create_directory(socket_path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string socket_path = Config::ipc_path("_service");
    fs::remove_all(folder("_service"));
    fs::create_directory(folder("_service"));
    // Set explicitly because create_directory is subject to the file-creation mask. With 0711 the
    // folder already has the mode a protected channel expects, so the leftover must go even when
    // the folder needed no fixing.
    fs::permissions(folder("_service"), fs::perms(0711));
    outside_.write("keep", "keep");
    c.plant(socket_path, outside_.path());

    auto listener = start("_service");
    ASSERT_TRUE(listener) << listener.error().message();
    EXPECT_TRUE(accepts_connections(socket_path));
    // The link itself was removed; its target still has its content.
    EXPECT_EQ(outside_.read("keep"), "keep");
  }
}

TEST_F(NewListener, SocketPathIsAFullFolder_FailsToBind) {
  std::string socket_path = Config::ipc_path("_service");
  // The inner entry makes the folder at the socket path non-empty, so it cannot be removed like
  // the empty one above. That failure is logged without ending the start, and the error returned
  // is the one from bind.
  fs::create_directories(fs::path(socket_path) / "inner");
  fs::permissions(folder("_service"), fs::perms(0711));
  CaptureLog capture;
  auto listener = start("_service");
  ASSERT_FALSE(listener);
  EXPECT_EQ(listener.error().message(), "Address already in use (os error 98)");
  EXPECT_EQ(listener.error().os_error().value(), EADDRINUSE);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{
                "Failed to remove stale ipc socket via secure parent fd: postfix=_service, "
                "err=failed to remove preexisting ipc parent dir entry by fd: parent=" +
                    folder("_service").native() +
                    ", entry=ipc_service, err=Directory not empty (os error 39)",
                "Failed to start ipc_service server at path " + socket_path +
                    ": Address already in use (os error 98)"}));
}

TEST_F(NewListener, LiveServer_KeepsItsSocket) {
  auto first = start("_service");
  ASSERT_TRUE(first);
  // The first listener stays open while the probe now answers true, so new_listener skips the
  // removal and its bind meets the taken path.
  probe_finds_server_ = true;
  probe_calls_ = 0;
  CaptureLog capture;
  expect_bind_failure(start("_service"), capture, "Address already in use (os error 98)");
  // The pid file names a process of this program's name, so the first probe found it.
  EXPECT_EQ(probe_calls_, 1);
  EXPECT_TRUE(accepts_connections(Config::ipc_path("_service")));
}

TEST_F(NewListener, PidFileOfARunningCopy_IsProbedTwiceBeforeRemoval) {
  auto first = start("_service");
  ASSERT_TRUE(first);
  probe_calls_ = 0;
  auto second = start("_service");  // the probe finds nothing: the socket counts as stale
  ASSERT_TRUE(second) << second.error().message();
  // The pid file names this process, which triggers the extra probe. It answers false, so the
  // unconditional probe follows: two calls, then the removal.
  EXPECT_EQ(probe_calls_, 2);
}

TEST_F(NewListener, PlantedPidLink_IsScrubbedOnlyWhenTheFolderWasFixed) {
  struct Case {
    mode_t folder_mode;
    bool pid_written;
  };
  // A folder with 0711 needs no fixing, so the link stays and the pid file cannot be opened. One
  // with 0755 is corrected to 0711, and the planted link is removed along the way.
  const Case cases[] = {{0711, false}, {0755, true}};
  for (const Case& c : cases) {
    // The trace prints the mode in decimal: 457 stands for 0711 and 493 for 0755.
    SCOPED_TRACE(c.folder_mode);
    std::string pid_path = Config::ipc_path("_service") + ".pid";
    fs::remove_all(folder("_service"));
    fs::create_directory(folder("_service"));
    fs::permissions(folder("_service"), fs::perms(c.folder_mode));
    outside_.write("keep", "keep");
    fs::create_symlink(outside_.path() / "keep", pid_path);
    CaptureLog capture;

    auto listener = start("_service");
    ASSERT_TRUE(listener) << listener.error().message();
    EXPECT_EQ(mode_of(folder("_service")), S_IFDIR | 0711);
    EXPECT_EQ(outside_.read("keep"), "keep");
    if (c.pid_written) {
      EXPECT_EQ(read_file(pid_path), std::to_string(::getpid()));
    } else {
      EXPECT_EQ(capture.count("Failed to write pid file for postfix '_service', path='" + pid_path +
                              "', err=failed to open pid file with no-follow '" + pid_path +
                              "': Too many levels of symbolic links (os error 40)"),
                1u);
      // Writing the pid file is the last step of the set-up, so its warning is the last record.
      // The listener is returned all the same.
      EXPECT_EQ(capture.records().back().target, "libtessavar::ipc::ipc_fs");
    }
  }
}

TEST_F(NewListener, FolderOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  struct Case {
    std::string postfix;
    std::string error;  // empty: taken over; {F} is the folder
  };
  // A protected channel's folder is taken over from its owner, while a private channel's folder is
  // refused and keeps its owner.
  const Case cases[] = {
      {"_service", ""},
      {"", "unsafe ipc parent owner, postfix=, expected uid 0, got 12345: {F}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.postfix);
    fs::path dir = folder(c.postfix);
    fs::create_directory(dir);
    // Each folder gets the mode its channel expects, which leaves the owner as the one thing to
    // correct.
    fs::permissions(dir, fs::perms(c.postfix.empty() ? 0700 : 0711));
    ASSERT_EQ(::chown(dir.c_str(), 12345, 12345), 0);
    std::string pid_path = Config::ipc_path(c.postfix) + ".pid";
    fs::create_symlink(outside_.path() / "keep", pid_path);

    auto listener = start(c.postfix);
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    if (c.error.empty()) {
      ASSERT_TRUE(listener) << listener.error().message();
      EXPECT_EQ(info.st_uid, 0u);
      EXPECT_EQ(info.st_gid, 12345u);                // the group is kept
      EXPECT_EQ(mode_of(pid_path), S_IFREG | 0600);  // the planted link was scrubbed
    } else {
      ASSERT_FALSE(listener);
      std::string expected = c.error;
      expected.replace(expected.find("{F}"), 3, dir.native());
      EXPECT_EQ(listener.error().message(), expected);
      EXPECT_EQ(info.st_uid, 12345u);
    }
  }
}

}  // namespace
}  // namespace libtessavar::ipc
