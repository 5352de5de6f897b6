/*
 * Hands the temporary folder's path to a FakeUser as its home.
 */
#include "libs/qel_common/src/config/testing/temp_home.h"

namespace qel_common::config::testing {

// folder_ is declared before user_, so its path exists by now.
TempHome::TempHome() : user_(std::make_unique<hostos::testing::FakeUser>(folder_.path())) {}

}  // namespace qel_common::config::testing
