// A fresh folder for one test, removed with everything in it when the test ends. Tests point
// the code under test at it (log folders, home folders, customisation files).
#pragma once

#include <filesystem>
#include <string>

namespace qel_common::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Creates the file (and its missing folders) with `content`; `relative` is below path().
  std::filesystem::path write(const std::filesystem::path& relative, const std::string& content);
  std::string read(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace qel_common::testing
