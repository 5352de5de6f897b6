/*
 * Sets the process-wide application name to each value in turn and checks the answer read back.
 * Another case, a trailing space or an empty name already counts as custom.
 */
#include "src/common/app_name.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/qel_common/src/config/locations.h"

namespace libtessavar::common {
namespace {

TEST(IsCustomClient, OnlyTheExactUpstreamNameIsNotCustom) {
  struct Case {
    std::string app_name;
    bool custom;
  };
  const Case cases[] = {
      {"VintORAL", true}, {"Tessavar", false}, {"tessavar", true}, {"Tessavar ", true}, {"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app_name);
    qel_common::config::APP_NAME.set(c.app_name);
    EXPECT_EQ(get_app_name(), c.app_name);
    EXPECT_EQ(is_custom_client(), c.custom);
  }
}

}  // namespace
}  // namespace libtessavar::common
