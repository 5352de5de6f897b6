/*
 * Builds a file, a copy, a hard link and a symbolic link in a fresh temporary directory, then
 * compares their identities.
 */
#include "libs/hostos/file_identity.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace hostos {
namespace {

namespace fs = std::filesystem;

TEST(FileIdentities, LinksAndCopies) {
  // mkdtemp replaces the X's in place, so the string becomes the directory's real name.
  std::string pattern = (fs::temp_directory_path() / "hostos_id_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  fs::path dir = pattern;
  std::ofstream(dir / "file") << "x";
  // The same content on purpose: the copy must still differ, since identity does not depend on
  // bytes.
  std::ofstream(dir / "copy") << "x";
  fs::create_hard_link(dir / "file", dir / "hard");
  fs::create_symlink(dir / "file", dir / "soft");

  auto file = file_identities().of(dir / "file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file_identities().of(dir / "hard").value(), *file);
  EXPECT_EQ(file_identities().of(dir / "soft").value(), *file);  // links are followed
  EXPECT_NE(file_identities().of(dir / "copy").value(), *file);
  auto missing = file_identities().of(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace hostos
