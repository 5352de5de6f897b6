/*
 * Both functions read APP_NAME afresh, so a rename shows in the next call.
 */
#include "src/common/app_name.h"

#include "libs/qel_common/src/config/locations.h"

namespace libtessavar::common {

std::string get_app_name() { return qel_common::config::APP_NAME.get(); }

bool is_custom_client() { return get_app_name() != "Tessavar"; }

}  // namespace libtessavar::common
