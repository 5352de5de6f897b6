#include "src/ui_interface/ui_interface.h"

#include <gtest/gtest.h>

#include "libs/qel_common/src/config/settings_maps.h"

namespace libtessavar::ui_interface {
namespace {

TEST(GetOption, LaterOptionChanges_AreNotSeen) {
  qel_common::config::FORCED_OPTIONS.set({{"privacy-mode-impl-key", "first-impl"}});
  EXPECT_EQ(get_option("privacy-mode-impl-key"), "first-impl");
  EXPECT_EQ(get_option("absent"), "");

  qel_common::config::FORCED_OPTIONS.set({{"privacy-mode-impl-key", "changed"}, {"absent", "Y"}});
  EXPECT_EQ(get_option("privacy-mode-impl-key"), "first-impl");
  EXPECT_EQ(get_option("absent"), "");
}

}  // namespace
}  // namespace libtessavar::ui_interface
