// The name of the user the process runs as, for the start-up's "Username: " line and the
// dispatcher's system information answer.
#pragma once

#include <string>

namespace libtessavar::common {

// The user database's login name of the effective user id, without trailing NULs;
// "unknown" when there is no entry or the name is not UTF-8.
std::string username();

}  // namespace libtessavar::common
