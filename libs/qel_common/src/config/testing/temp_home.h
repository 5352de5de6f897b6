// A fresh home folder for one test: a temporary folder that `hostos::user()` reports as the
// home while this object lives, removed with everything in it afterwards. The configuration
// files of the test then live below `dir()`.
#pragma once

#include <filesystem>
#include <memory>

#include "libs/hostos/testing/fake_user.h"
#include "libs/hostos/testing/override.h"

namespace qel_common::config::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  hostos::testing::Override<hostos::User> user_;
};

}  // namespace qel_common::config::testing
