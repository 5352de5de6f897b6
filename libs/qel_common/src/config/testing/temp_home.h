// A fresh home folder for one test: a temporary folder that `hostos::user()` reports as the
// home while this object lives, removed with everything in it afterwards. The configuration
// files of the test then live below `dir()`.
#pragma once

#include <filesystem>

#include "libs/hostos/testing/fake_user.h"
#include "libs/hostos/testing/override.h"
#include "libs/qel_common/src/testing/temp_dir.h"

namespace qel_common::config::testing {

class TempHome {
 public:
  TempHome();

  const std::filesystem::path& dir() const { return folder_.path(); }
  qel_common::testing::TempDir& folder() { return folder_; }

 private:
  qel_common::testing::TempDir folder_;
  hostos::testing::Override<hostos::User> user_;
};

}  // namespace qel_common::config::testing
