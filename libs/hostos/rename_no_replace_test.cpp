/*
 * Runs the rename in a fresh temporary folder: onto a taken name, onto a free one, and from a name
 * that does not exist.
 */
#include "libs/hostos/rename_no_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace hostos {
namespace {

namespace fs = std::filesystem;

std::string content(const fs::path& file) {
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  return text.str();
}

TEST(RenameNoReplace, TakenName_IsRefusedAndBothFilesStay) {
  // mkdtemp writes the chosen name over the six X characters in place, so the string must be
  // writable and afterwards holds the folder's path.
  std::string pattern = (fs::temp_directory_path() / "hostos_rename_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "a") << "first";
  std::ofstream(dir / "b") << "second";
  const int folder = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);

  // Codes from last_os_error are in the generic category, which is what lets them compare equal to
  // std::errc values.
  EXPECT_EQ(rename_no_replace(folder, "a", "b"), std::errc::file_exists);
  EXPECT_EQ(content(dir / "a"), "first");
  EXPECT_EQ(content(dir / "b"), "second");

  // An empty error code means success and converts to false.
  EXPECT_FALSE(rename_no_replace(folder, "a", "c"));
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(content(dir / "c"), "first");

  EXPECT_EQ(rename_no_replace(folder, "missing", "d"), std::errc::no_such_file_or_directory);
  ::close(folder);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hostos
