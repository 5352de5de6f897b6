/*
 * Tests both ways two paths can match: by their components, with paths that are not on disk, and
 * by device and inode, with real files and links.
 */
#include "src/ipc/auth/same_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "libs/qel_common/src/testing/temp_dir.h"

namespace libtessavar::ipc::ipc_auth {
namespace {

namespace fs = std::filesystem;

// For example, "/nowhere//x///service/" splits into "/", "nowhere", "x" and "service", the same
// list as its plain spelling.
TEST(PathsReferToSameFile, SpellingsOfOnePath) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // None of these exist, so only the components decide.
  const Case cases[] = {
      {"/nowhere/x/service", "/nowhere/x/service", true},
      {"/nowhere//x///service/", "/nowhere/x/service", true},
      {"/nowhere/./x/service/.", "/nowhere/x/service", true},
      {"./nowhere/x", "nowhere/x", false},  // a leading "." is a component of its own
      {"/nowhere/x", "nowhere/x", false},
      {"/nowhere/x/../x/service", "/nowhere/x/service", false},  // ".." is never resolved
      {"/nowhere/X/service", "/nowhere/x/service", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(paths_refer_to_same_file(c.a, c.b), c.same);
  }
}

TEST(PathsReferToSameFile, LinksAndCopiesOnDisk) {
  qel_common::testing::TempDir dir;
  fs::path file = dir.write("bin/service", "x");
  // Equal content but an inode of its own, so it must not match.
  fs::path copy = dir.write("bin/copy", "x");
  fs::create_hard_link(file, dir.path() / "bin/hard");
  fs::create_symlink(file, dir.path() / "soft");
  // Folders have inodes too, and the executable check compares folders as well as files.
  fs::create_directory_symlink(dir.path() / "bin", dir.path() / "bin-link");

  EXPECT_TRUE(paths_refer_to_same_file(file, dir.path() / "bin/hard"));
  EXPECT_TRUE(paths_refer_to_same_file(dir.path() / "soft", file));
  EXPECT_TRUE(paths_refer_to_same_file(dir.path() / "bin-link", dir.path() / "bin"));
  EXPECT_FALSE(paths_refer_to_same_file(file, copy));
  // The missing file is tried on each side, because the two metadata reads fail at different
  // points.
  EXPECT_FALSE(paths_refer_to_same_file(file, dir.path() / "bin/missing"));
  EXPECT_FALSE(paths_refer_to_same_file(dir.path() / "bin/missing", file));
}

}  // namespace
}  // namespace libtessavar::ipc::ipc_auth
