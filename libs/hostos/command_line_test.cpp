/*
 * Checks that the process's real arguments can be read and begin with the test binary's name.
 */
#include "libs/hostos/command_line.h"

#include <gtest/gtest.h>

namespace hostos {
namespace {

TEST(LinuxCommandLine, Arguments_StartWithTheProgramName) {
  auto args = command_line().arguments();
  ASSERT_FALSE(args.empty());
  EXPECT_TRUE(args[0].ends_with("hostos_tests"));
}

}  // namespace
}  // namespace hostos
