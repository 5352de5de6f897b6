// A `hostos::User` whose home folder, user name and uid a test chooses:
//   hostos::testing::Override<hostos::User> user(std::make_unique<FakeUser>("/tmp/x"));
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "libs/hostos/user.h"

namespace hostos::testing {

class FakeUser : public User {
 public:
  explicit FakeUser(std::optional<std::filesystem::path> home, std::string name = "tester",
                    uid_t uid = 501)
      : home_(std::move(home)), name_(std::move(name)), uid_(uid) {}

  std::optional<std::filesystem::path> home_dir() override { return home_; }
  std::string effective_user_name() override { return name_; }
  uid_t effective_uid() override { return uid_; }

 private:
  std::optional<std::filesystem::path> home_;
  std::string name_;
  uid_t uid_;
};

}  // namespace hostos::testing
