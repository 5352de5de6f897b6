#include "src/server/connection/control_permissions.h"

#include <gtest/gtest.h>

#include <string>

namespace libtessavar::server::connection {
namespace {

TEST(GetControlPermissionState, States_GiveTheAnswer) {
  struct Row {
    std::vector<uint8_t> states;
    std::optional<bool> answer;
  };
  const Row rows[] = {
      {{}, std::nullopt}, {{0, 3}, std::nullopt}, {{2}, true},
      {{0, 2, 3}, true},  {{2, 1}, false},  // a forbidding entry wins wherever it stands
      {{1}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.states));
    std::vector<ControlPermission> entries;
    for (uint8_t state : row.states) {
      ControlPermission entry;
      entry.state = state & 0x3;  // the rows hold two-bit states only
      entries.push_back(entry);
    }
    CONTROL_PERMISSION_LIST.set(entries);
    EXPECT_EQ(get_control_permission_state(), row.answer);
  }
}

}  // namespace
}  // namespace libtessavar::server::connection
