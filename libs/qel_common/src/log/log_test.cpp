#include "libs/qel_common/src/log/log.h"

#include <gtest/gtest.h>

#include "libs/qel_common/src/log/testing/capture.h"

namespace qel_common::log {
namespace {

TEST(Log, NoLoggerInstalled_RecordsGoNowhere) {
  EXPECT_FALSE(enabled("qel_common::config", Level::Error));
  QEL_ERROR("qel_common::config", "dropped {}", 1);  // must not crash
}

TEST(Log, CapturedRecord_KeepsTargetLevelPositionAndMessage) {
  testing::CaptureLog capture(Level::Info);
  QEL_INFO("qel_common::config", "value {} of {}", 1, "two");
  QEL_DEBUG("qel_common::config", "above the threshold");
  auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].target, "qel_common::config");
  EXPECT_EQ(records[0].level, Level::Info);
  EXPECT_EQ(records[0].file, "libs/qel_common/src/log/log_test.cpp");
  EXPECT_GT(records[0].line, 0u);
  EXPECT_EQ(records[0].message, "value 1 of two");
}

}  // namespace
}  // namespace qel_common::log
