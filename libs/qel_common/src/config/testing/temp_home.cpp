#include "libs/qel_common/src/config/testing/temp_home.h"

#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace qel_common::config::testing {
namespace {

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qel-home-XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

}  // namespace

TempHome::TempHome()
    : dir_(make_temp_dir()), user_(std::make_unique<hostos::testing::FakeUser>(dir_)) {}

TempHome::~TempHome() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace qel_common::config::testing
