/*
 * Exercises reading, matching and writing of the pid file on real files in a temporary folder that
 * each case makes afresh. Where the outcome depends on the process list, on this process or on the
 * user, an `Override` puts a fake in place before the call, as the functions under test take just
 * a path. The write cases check the bytes and the mode after a success, and after a refusal the
 * exact message and that existing content is untouched.
 */
#include "src/ipc/fs/pid_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "libs/hostos/testing/fake_process.h"
#include "libs/hostos/testing/fake_process_table.h"
#include "libs/hostos/testing/fake_user.h"
#include "libs/hostos/testing/override.h"
#include "libs/qel_common/src/testing/temp_dir.h"

namespace libtessavar::ipc::ipc_fs {
namespace {

namespace fs = std::filesystem;
using hostos::testing::Override;

TEST(ReadPidFile, Contents) {
  struct Case {
    std::string content;
    std::optional<uint64_t> pid;
  };
  // The fourth text is 4 digits and 60 spaces, 64 bytes in all, so the "9" is byte 65 and falls
  // outside the limit; were it read, the text would be refused like "42 43". The hundred sevens
  // are cut to 64 digits, still far more than the 20 of UINT64_MAX.
  const Case cases[] = {
      {"4242", 4242},
      {" +4242\n", 4242},
      {"18446744073709551615", UINT64_MAX},
      {"4242" + std::string(60, ' ') + "9", 4242},  // only the first 64 bytes count
      {std::string(100, '7'), std::nullopt},        // does not fit 64 bits
      {"18446744073709551616", std::nullopt},
      {"0", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {"42x", std::nullopt},
      {"42 43", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    qel_common::testing::TempDir dir;
    EXPECT_EQ(read_pid_file(dir.write("ipc.pid", c.content).native()), c.pid);
  }
}

TEST(ReadPidFile, NotARegularFile_GivesNothing) {
  qel_common::testing::TempDir dir;
  // The link leads to a file with a valid id, so following it would give 4242 and fail the test.
  fs::path target = dir.write("real.pid", "4242");
  fs::create_symlink(target, dir.path() / "link.pid");
  fs::create_directory(dir.path() / "dir.pid");
  // Asserted because a pipe that was not created would pass as a missing file. With no writer on
  // it, a blocking open for reading would hang here.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.pid").c_str(), 0600), 0);
  for (const char* name : {"link.pid", "dir.pid", "fifo.pid", "missing.pid"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_pid_file((dir.path() / name).native()), std::nullopt);
  }
}

TEST(PidFileNamesRunningCopy, ComparesNamesInTheProcessList) {
  auto table = std::make_unique<hostos::testing::FakeProcessTable>();
  // Process 100 is this one, as `self` says below, so "service" is the name to match; 4343 differs
  // from it in case alone and 999 is not in the table.
  table->add(100, "service");
  table->add(4242, "service");
  table->add(4343, "Service");
  Override<hostos::ProcessTable> processes(std::move(table));
  Override<hostos::Process> self(std::make_unique<hostos::testing::FakeProcess>(100, 1));
  struct Case {
    std::string content;
    bool names_copy;
  };
  // The last id is 4294967296 + 4242 = 4294971538, whose low 32 bits are 4242; a narrowing cast
  // before the lookup would match the wrong process.
  const Case cases[] = {
      {"4242", true},
      {"100", true},  // this very process: the probe finds nothing listening yet
      {"4343", false},
      {"999", false},
      {std::to_string((uint64_t{1} << 32) + 4242), false},  // never taken for 4242
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    qel_common::testing::TempDir dir;
    EXPECT_EQ(pid_file_names_running_copy(dir.write("ipc.pid", c.content).native()), c.names_copy);
  }
}

TEST(WritePidFile, WritesThisProcessIdOnly) {
  qel_common::testing::TempDir dir;
  Override<hostos::Process> self(std::make_unique<hostos::testing::FakeProcess>(77, 1));
  // The old text is longer than the new one: without truncation the file would read "773456789"
  // and a line end. Its mode 0644 must be narrowed explicitly, since the mode given to open
  // applies to a newly created file alone.
  fs::path path = dir.write("ipc.pid", "123456789\n");
  fs::permissions(path, fs::perms(0644));
  ASSERT_TRUE(write_pid_file(path.native()));
  EXPECT_EQ(dir.read("ipc.pid"), "77");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));

  fs::path fresh = dir.path() / "fresh.pid";
  ASSERT_TRUE(write_pid_file(fresh.native()));
  EXPECT_EQ(dir.read("fresh.pid"), "77");
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0600));
}

TEST(WritePidFile, UnsafePaths_AreRefused) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> plant;
    std::string error;  // {P} is the pid file's path
  };
  // The pipe has no reader, so a non-blocking open for writing fails with error 6 instead of
  // waiting. The nul name is built with its length, 8, because a plain C string would end after
  // "nul".
  const Case cases[] = {
      {"link.pid", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "target", p); },
       "failed to open pid file with no-follow '{P}': Too many levels of symbolic links (os error "
       "40)"},
      {"dir.pid", [](const fs::path& p) { fs::create_directory(p); },
       "failed to open pid file with no-follow '{P}': Is a directory (os error 21)"},
      {"fifo.pid", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
       "failed to open pid file with no-follow '{P}': No such device or address (os error 6)"},
      {std::string("nul\0.pid", 8), [](const fs::path&) {},
       "invalid pid file path '{P}': nul byte found in provided data at position: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qel_common::testing::TempDir dir;
    dir.write("target", "keep");
    fs::path path = dir.path() / c.name;
    c.plant(path);
    auto written = write_pid_file(path.native());
    ASSERT_FALSE(written);
    std::string expected = c.error;
    expected.replace(expected.find("{P}"), 3, path.native());
    // The position counts from the start of the whole path, which includes the temporary folder,
    // so it is known at run time only.
    if (expected.ends_with("position: ")) expected += std::to_string(path.native().find('\0'));
    EXPECT_EQ(written.error().message(), expected);
    EXPECT_EQ(dir.read("target"), "keep");
  }
}

TEST(WritePidFile, FileOfAnotherOwner_IsRefused) {
  qel_common::testing::TempDir dir;
  fs::path path = dir.write("ipc.pid", "1");
  // The file belongs to the user running the test; moving the expected uid up by one gives a
  // mismatch without the rights a change of owner needs. The content check at the end shows that
  // the owner is compared before the file is truncated.
  Override<hostos::User> user(
      std::make_unique<hostos::testing::FakeUser>(std::nullopt, "tester", ::geteuid() + 1));
  auto written = write_pid_file(path.native());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(),
            "pid file owner mismatch: expected uid " + std::to_string(::geteuid() + 1) + ", got " +
                std::to_string(::geteuid()) + " for '" + path.native() + "'");
  EXPECT_EQ(dir.read("ipc.pid"), "1");
}

}  // namespace
}  // namespace libtessavar::ipc::ipc_fs
