/*
 * Compares the written text first, then reads the expected text, not the written one, so each
 * direction is checked independently.
 */
#include "src/ipc/testing/message_json.h"

#include <gtest/gtest.h>

#include "src/ipc/data_json.h"

namespace libtessavar::ipc::testing {

void expect_writes_and_reads_back(const Data& message, std::string_view json) {
  EXPECT_EQ(to_json(message), json);
  auto back = read_data(json);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, message);
}

}  // namespace libtessavar::ipc::testing
