/*
 * Checks the effective user's name before stripping trailing NULs, which are valid UTF-8 and so do
 * not cause the fallback.
 */
#include "src/common/username.h"

#include "libs/hostos/user.h"
#include "libs/qel_common/src/utf8.h"

namespace libtessavar::common {

std::string username() {
  std::string name = hostos::user().effective_user_name();
  if (name.empty() || !qel_common::utf8::is_valid(name)) return "unknown";
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return name;
}

}  // namespace libtessavar::common
