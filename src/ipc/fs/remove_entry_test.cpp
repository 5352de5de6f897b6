/*
 * Builds the same small folder tree for each case, removes one entry through a handle on the
 * folder and compares the result with the expected message. A fresh tree per case keeps one
 * removal from affecting the next.
 */
#include "src/ipc/fs/remove_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "libs/qel_common/src/testing/temp_dir.h"
#include "src/ipc/fs/parent_dir.h"

namespace libtessavar::ipc::ipc_fs {
namespace {

namespace fs = std::filesystem;

TEST(RemoveParentEntryViaFd, Entries) {
  struct Case {
    std::string entry;
    std::string error;  // empty: removed (or was not there)
  };
  // "full" holds a file and cannot be removed as a folder. The name of 300 characters is over the
  // usual limit of 255, so the look at the entry fails before any removal is tried.
  const Case cases[] = {
      {"file", ""},
      {"link", ""},  // the link goes, its target stays
      {"dangling", ""},
      {"empty", ""},
      {"missing", ""},
      {"full",
       "failed to remove preexisting ipc parent dir entry by fd: parent={P}, entry=full, "
       "err=Directory not empty (os error 39)"},
      {"a/b", "invalid ipc parent entry name (contains '/'): parent={P}, entry=a/b"},
      {std::string("a\0b", 3), std::string("invalid ipc parent entry name: parent={P}, entry=a") +
                                   '\0' + "b, err=nul byte found in provided data at position: 1"},
      {std::string(300, 'x'),
       "failed to stat preexisting ipc parent dir entry by fd: parent={P}, entry=" +
           std::string(300, 'x') + ", err=File name too long (os error 36)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    qel_common::testing::TempDir root;
    fs::path target = root.write("target", "keep");
    fs::path folder = root.path() / "folder";
    root.write("folder/file", "x");
    root.write("folder/full/inner", "x");
    fs::create_directory(folder / "empty");
    fs::create_symlink(target, folder / "link");
    fs::create_symlink(root.path() / "nowhere", folder / "dangling");

    auto dir = open_dir_no_follow(folder.native());
    ASSERT_TRUE(dir);
    auto removed = remove_parent_entry_via_fd(dir->get(), folder.native(), c.entry);
    std::string expected = c.error;
    if (size_t at = expected.find("{P}"); at != std::string::npos) {
      expected.replace(at, 3, folder.native());
    }
    if (expected.empty()) {
      EXPECT_TRUE(removed) << removed.error().message();
      // `symlink_status` looks at the link itself; a plain `exists` follows it and would report
      // "dangling" as gone even if the link were still there.
      EXPECT_FALSE(fs::exists(fs::symlink_status(folder / c.entry)));
    } else {
      ASSERT_FALSE(removed);
      EXPECT_EQ(removed.error().message(), expected);
    }
    // Checked for every entry, though it matters most for "link", which points at this file.
    EXPECT_EQ(root.read("target"), "keep");
  }
}

}  // namespace
}  // namespace libtessavar::ipc::ipc_fs
