/*
 * Feeds `username` names from a fake user database, one override per case, and checks the cleaned
 * result.
 */
#include "src/common/username.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libs/hostos/testing/fake_user.h"
#include "libs/hostos/testing/override.h"

namespace libtessavar::common {
namespace {

TEST(Username, DatabaseNames) {
  struct Case {
    std::string from_database;
    std::string expected;
  };
  // The explicit length 5 keeps both NULs in the string. 0xE9 opens a multi-byte UTF-8 sequence
  // that never continues, so that name is invalid.
  const Case cases[] = {
      {"alice", "alice"},
      {std::string("bob\0\0", 5), "bob"},
      {"", "unknown"},  // no entry
      {"caf\xE9", "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    hostos::testing::Override<hostos::User> user(
        std::make_unique<hostos::testing::FakeUser>(std::nullopt, c.from_database));
    EXPECT_EQ(username(), c.expected);
  }
}

}  // namespace
}  // namespace libtessavar::common
