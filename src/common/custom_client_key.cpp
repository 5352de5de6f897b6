// The verification key comes from the build (CMake cache variable
// QEL_CUSTOM_CLIENT_PUBLIC_KEY), so a deployment sets its own without changing the source.
#include "src/common/custom_client.h"

namespace libtessavar::common {

const std::string_view CUSTOM_CLIENT_PUBLIC_KEY = QEL_CUSTOM_CLIENT_PUBLIC_KEY;

}  // namespace libtessavar::common
