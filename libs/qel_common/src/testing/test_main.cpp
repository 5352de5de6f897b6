// The entry of the test binaries of qel_common and the libraries above it: GoogleTest's own,
// plus a listener that puts the process-wide state back after every test, so that a binary
// run whole behaves like one process per test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "libs/qel_common/src/log/log.h"
#include "libs/qel_common/src/log/start_file_logger.h"
#include "libs/qel_common/src/process_wide.h"

namespace {

class LeaveTheProcessAsFound : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    qel_common::testing::forget_process_wide_values();
    qel_common::log::testing::replace_logger(nullptr);
    qel_common::log::testing::forget_started_file_logger();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeaveTheProcessAsFound);
  return RUN_ALL_TESTS();
}
