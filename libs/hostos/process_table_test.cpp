/*
 * Compares the process table with what the test reads itself from /proc/self, and probes ids that
 * name no running process.
 */
#include "libs/hostos/process_table.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

namespace hostos {
namespace {

TEST(ProcessTable, ThisProcess_IsListedWithItsNameAndExecutable) {
  uint32_t self = static_cast<uint32_t>(::getpid());
  std::string comm;
  // getline drops the closing newline, as names() does.
  std::getline(std::ifstream("/proc/self/comm"), comm);
  auto names = process_table().names();
  ASSERT_TRUE(names.contains(self));
  EXPECT_EQ(names[self], comm);

  char expected[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", expected, sizeof(expected));
  ASSERT_GT(n, 0);
  auto executable = process_table().executable_path(self);
  ASSERT_TRUE(executable);
  EXPECT_EQ(*executable, std::string(expected, static_cast<size_t>(n)));
}

TEST(ProcessTable, NoSuchProcess_HasNoExecutableAndDoesNotRun) {
  // Above the kernel's largest possible pid (2^22).
  EXPECT_FALSE(process_table().executable_path(1u << 30));
  EXPECT_FALSE(process_table().is_running(1u << 30));
  // kill(0, 0) would succeed for the caller's own group, so id 0 must be turned away before that
  // call.
  EXPECT_FALSE(process_table().is_running(0));
}

TEST(ProcessTable, ThisProcessRuns_AReapedChildDoesNot) {
  EXPECT_TRUE(process_table().is_running(static_cast<uint32_t>(::getpid())));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit skips the exit handlers and buffered output the child inherited from the test process.
  if (child == 0) ::_exit(0);
  // Until waitpid collects it, the ended child keeps its id and would still count as running.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(process_table().is_running(static_cast<uint32_t>(child)));
}

}  // namespace
}  // namespace hostos
