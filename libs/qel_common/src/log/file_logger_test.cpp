/*
 * Sends records through the logging macros into a real FileLogger over a temporary folder, then
 * reads back the text that arrived. The fixture's install() parses a filter and swaps in a new
 * logger, and TearDown() takes it out again before the folder is destroyed. A fake clock supplies
 * the time and the offset, so whole lines can be compared.
 */
#include "libs/qel_common/src/log/file_logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "libs/hostos/testing/fake_clock.h"
#include "libs/qel_common/src/testing/temp_dir.h"

namespace qel_common::log {
namespace {

using namespace std::chrono;

const system_clock::time_point NOON = sys_days(year(2024) / 5 / 1) + hours(12);

class FileLoggerTest : public ::testing::Test {
 protected:
  void install(std::string_view filter, const std::filesystem::path& folder) {
    auto parsed = LevelFilter::parse(filter);
    ASSERT_TRUE(parsed.has_value());
    testing::replace_logger(
        std::make_shared<FileLogger>(*parsed, RotatingFileSettings{folder, "service"}));
  }
  void install(std::string_view filter) { install(filter, dir.path()); }
  void TearDown() override { testing::replace_logger(nullptr); }
  std::string current() const { return dir.read("service_rCURRENT.log"); }

  qel_common::testing::TempDir dir;
  // The offset is 19800 s, or +05:30, so noon UTC prints as 17:30.
  hostos::testing::FakeClock clock{NOON, 5 * 3600 + 1800};
};

TEST_F(FileLoggerTest, EachRecord_CarriesTheUtcOffsetOfItsOwnMoment) {
  install("info");
  QEL_INFO("libtessavar::common", "first {}", 1);
  // Now -12600 s, or -03:30: the same instant prints as 08:30, which shows that the offset is not
  // kept from the first record.
  clock.set_utc_offset(-(3 * 3600 + 1800));
  QEL_WARN("libtessavar::common", "second");
  // Gives the line of the QEL_WARN just above; the QEL_INFO is expected exactly two lines before
  // that, so these statements must stay together.
  int line = __LINE__ - 1;
  EXPECT_EQ(current(), fmt::format("[2024-05-01 17:30:00.000000 +05:30] INFO "
                                   "[libs/qel_common/src/log/file_logger_test.cpp:{}] first 1\n"
                                   "[2024-05-01 08:30:00.000000 -03:30] WARN "
                                   "[libs/qel_common/src/log/file_logger_test.cpp:{}] second\n",
                                   line - 2, line));
}

TEST_F(FileLoggerTest, RecordsBelowTheThresholdOrFailingTheFilter_AreDropped) {
  // The first three records below each fail one check: debug exceeds info, warn exceeds the
  // module's error, and the third has no "keep" in its message.
  install("info,libtessavar::ipc=error/keep");
  QEL_DEBUG("libtessavar::common", "keep: below the default threshold");
  QEL_WARN("libtessavar::ipc::ipc_fs", "keep: below the module's threshold");
  QEL_INFO("libtessavar::common", "no match of the filter");
  QEL_INFO("libtessavar::common", "keep this one");
  std::string text = current();
  // The last "] " closes the source position, as long as no message contains that text itself.
  EXPECT_EQ(text.substr(text.rfind("] ") + 2), "keep this one\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST_F(FileLoggerTest, WhileTheFileCannotBeWritten_RecordsGoToStandardError) {
  // A plain file where the log folder's parent should be: no user can make the folder there,
  // root included.
  dir.write("Logs", "not a folder");
  install("info", dir.path() / "Logs" / "service");
  ::testing::internal::CaptureStderr();
  QEL_ERROR("qel_common::config", "Failed to store 2 config: lost");
  std::string captured = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(captured.find("] ERROR ["), std::string::npos) << captured;
  EXPECT_TRUE(captured.ends_with("] Failed to store 2 config: lost\n")) << captured;

  // Once the folder can be made again, records go back to the file.
  std::filesystem::remove(dir.path() / "Logs");
  ::testing::internal::CaptureStderr();
  QEL_ERROR("qel_common::config", "stored");
  // The logger was not installed anew, so an empty standard error shows that it tried the folder
  // again by itself.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  std::string text = dir.read("Logs/service/service_rCURRENT.log");
  EXPECT_TRUE(text.ends_with("] stored\n")) << text;
}

}  // namespace
}  // namespace qel_common::log
