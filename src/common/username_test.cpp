#include "src/common/username.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libs/hostos/testing/override.h"
#include "libs/hostos/user.h"

namespace libtessavar::common {
namespace {

class NamedUser : public hostos::User {
 public:
  explicit NamedUser(std::string name) : name_(std::move(name)) {}
  std::optional<std::filesystem::path> home_dir() override { return std::nullopt; }
  std::string effective_user_name() override { return name_; }
  uid_t effective_uid() override { return 501; }

 private:
  std::string name_;
};

TEST(Username, DatabaseNames) {
  struct Case {
    std::string from_database;
    std::string expected;
  };
  const Case cases[] = {
      {"alice", "alice"},
      {std::string("bob\0\0", 5), "bob"},
      {"", "unknown"},  // no entry
      {"caf\xE9", "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    hostos::testing::Override<hostos::User> user(std::make_unique<NamedUser>(c.from_database));
    EXPECT_EQ(username(), c.expected);
  }
}

}  // namespace
}  // namespace libtessavar::common
