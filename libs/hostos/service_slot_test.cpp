/*
 * Checks that an override answers for the length of its scope and the real service again
 * afterwards, and in which order the real user service looks for the home folder.
 */
#include "libs/hostos/service_slot.h"

#include <gtest/gtest.h>

#include "libs/hostos/testing/override.h"
#include "libs/hostos/user.h"

namespace hostos {
namespace {

class FakeUser : public User {
 public:
  std::optional<std::filesystem::path> home_dir() override { return "/fake/home"; }
  std::string effective_user_name() override { return "fake"; }
  uid_t effective_uid() override { return 4242; }
};

TEST(ServiceSlot, Override_ReplacesUntilScopeEnds) {
  uid_t real = user().effective_uid();
  {
    testing::Override<User> fake(std::make_unique<FakeUser>());
    EXPECT_EQ(user().effective_uid(), 4242u);
    EXPECT_EQ(user().home_dir(), std::filesystem::path("/fake/home"));
  }
  EXPECT_EQ(user().effective_uid(), real);
}

// Changes HOME for the whole process and leaves it unset, so tests that run later must not count
// on it.
TEST(LinuxUser, HomeFromEnvironment_WinsOverUserDatabase) {
  ::setenv("HOME", "/some/where", 1);
  EXPECT_EQ(user().home_dir(), std::filesystem::path("/some/where"));
  // An empty HOME counts as unset.
  ::setenv("HOME", "", 1);
  // The answer with an empty HOME is kept, to be compared with the one for an unset HOME.
  auto from_database = user().home_dir();
  ASSERT_TRUE(from_database.has_value());
  EXPECT_FALSE(from_database->empty());
  ::unsetenv("HOME");
  EXPECT_EQ(user().home_dir(), from_database);
}

}  // namespace
}  // namespace hostos
