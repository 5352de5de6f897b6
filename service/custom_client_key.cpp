// The verification key of customisation files, compiled into one small library per key
// (qel_custom_client_key in service/CMakeLists.txt): the product's comes from the CMake cache
// variable QEL_CUSTOM_CLIENT_PUBLIC_KEY, so a deployment sets its own without changing the
// source, and the test build links a test key instead.
#include "src/common/custom_client.h"

namespace libtessavar::common {

const std::string_view CUSTOM_CLIENT_PUBLIC_KEY = QEL_CUSTOM_CLIENT_PUBLIC_KEY;

}  // namespace libtessavar::common
