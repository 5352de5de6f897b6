// Who the process runs as: its home folder and user names. Used by the configuration store
// (folder locations) and the service start-up ("Username: ").
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "libs/hostos/service_slot.h"

namespace hostos {

class User {
 public:
  virtual ~User() = default;
  static std::unique_ptr<User> create();

  // HOME when set and not empty, else the user database's home of the real user id;
  // absent when neither gives one.
  virtual std::optional<std::filesystem::path> home_dir() = 0;
  // The login name of the effective user id; empty when the user database has none.
  virtual std::string effective_user_name() = 0;
  virtual uid_t effective_uid() = 0;
};

inline User& user() { return ServiceSlot<User>::get(); }

}  // namespace hostos
