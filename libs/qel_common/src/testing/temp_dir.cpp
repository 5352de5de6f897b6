/*
 * Makes a uniquely named folder under the system's temporary directory, and removes the tree in
 * the destructor, where a failed removal is ignored.
 */
#include "libs/qel_common/src/testing/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace qel_common::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qel_test_XXXXXX").string();
  // `mkdtemp` replaces the X characters in place, so `pattern` then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative,
                                     const std::string& content) {
  std::filesystem::path full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  // The stream is a temporary: it closes, and so flushes, before the path is returned.
  std::ofstream(full, std::ios::binary) << content;
  return full;
}

std::string TempDir::read(const std::filesystem::path& relative) const {
  std::ifstream file(path_ / relative, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace qel_common::testing
