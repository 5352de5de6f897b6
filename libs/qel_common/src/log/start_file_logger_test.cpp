#include "libs/qel_common/src/log/start_file_logger.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "libs/hostos/testing/fixed_command_line.h"
#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/testing/temp_home.h"

namespace qel_common::log {
namespace {

TEST(LevelFilterFrom, InvalidOrAbsent_GivesTheBuiltInDefault) {
  struct Case {
    const char* value;
    Level own_module;
    Level library_module;
  };
  // One bad item or byte discards the whole value, so the last two cases give the same thresholds
  // as an unset variable.
  const Case cases[] = {
      {nullptr, Level::Debug, Level::Warn},
      {"info", Level::Info, Level::Info},
      {"info,libtessavar=bogus", Level::Debug, Level::Warn},  // the valid first item too
      {"trace,libtessavar=\xFF", Level::Debug, Level::Warn},  // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    LevelFilter filter = level_filter_from(c.value);
    EXPECT_EQ(filter.threshold("libtessavar::common"), c.own_module);
    EXPECT_EQ(filter.threshold("webrtc::peer_connection"), c.library_module);
  }
}

// Each test runs in a process of its own, so each sees the first call of the process.
TEST(StartFileLogger, FirstCall_LogsIntoTheServiceFolderEvenOnceTheHandleIsDropped) {
  ::unsetenv(LOG_FILTER_ENV);
  config::testing::TempHome home;
  hostos::testing::FixedCommandLine args({"/opt/product/service.bin", "--server"});
  auto handle = start_file_logger(config::Config::log_path(), "service");
  ASSERT_NE(handle, nullptr);
  handle.reset();
  EXPECT_EQ(start_file_logger(config::Config::log_path(), "service"), nullptr);

  QEL_DEBUG("libtessavar::common", "after the handle is gone");
  std::string text = home.folder().read("Library/Logs/VintORAL/service/service_rCURRENT.log");
  EXPECT_NE(text.find("DEBUG [libs/qel_common/src/log/start_file_logger_test.cpp:"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("] after the handle is gone\n"));
}

TEST(StartFileLogger, FolderCannotBeMade_SendsRecordsToStandardError) {
  config::testing::TempHome home;
  home.folder().write("Library/Logs", "a file where the folder would be");
  ASSERT_NE(start_file_logger(config::Config::log_path(), "service"), nullptr);
  ::testing::internal::CaptureStderr();
  QEL_ERROR("libtessavar::common", "nowhere else to go");
  EXPECT_TRUE(::testing::internal::GetCapturedStderr().ends_with("] nowhere else to go\n"));
}

}  // namespace
}  // namespace qel_common::log
