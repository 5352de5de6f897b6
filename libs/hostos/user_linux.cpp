#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "libs/hostos/user.h"

namespace hostos {
namespace {

// Looks up one user database entry; `field` picks what to keep of it.
template <typename Field>
std::optional<std::string> passwd_field(uid_t uid, Field field) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  // The entry's size is bounded by the database; grow the buffer up to 1 MiB on ERANGE.
  while (true) {
    int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr) return std::nullopt;
    const char* text = field(entry);
    if (text == nullptr) return std::nullopt;
    return std::string(text);
  }
}

class LinuxUser : public User {
 public:
  std::optional<std::filesystem::path> home_dir() override {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      return std::filesystem::path(home);
    }
    auto dir = passwd_field(getuid(), [](const passwd& p) { return p.pw_dir; });
    if (!dir || dir->empty()) return std::nullopt;
    return std::filesystem::path(*dir);
  }

  std::string effective_user_name() override {
    return passwd_field(geteuid(), [](const passwd& p) { return p.pw_name; }).value_or("");
  }

  uid_t effective_uid() override { return geteuid(); }
};

}  // namespace

std::unique_ptr<User> User::create() { return std::make_unique<LinuxUser>(); }

}  // namespace hostos
