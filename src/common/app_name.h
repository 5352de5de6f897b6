// The application name as the service's own modules read it, and whether this deployment is
// a customised one (anything but the upstream family name "Tessavar").
#pragma once

#include <string>

namespace libtessavar::common {

// A copy of APP_NAME.
std::string get_app_name();
// False exactly when the application name is "Tessavar" (case-sensitive).
bool is_custom_client();

}  // namespace libtessavar::common
