/*
 * Tests the rules on plain lists first, then the cached flags, which can be filled only once per
 * process.
 */
#include "src/common/program_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/hostos/testing/fixed_command_line.h"

namespace libtessavar::common {
namespace {

TEST(ProgramArgs, FlagsFromTheFirstArgument) {
  struct Case {
    std::vector<std::string> args;
    bool server;
    bool main;
  };
  // The flags are not opposites: "--server=1" is neither the server nor the main process.
  const Case cases[] = {
      {{"service"}, false, true},
      {{"service", "--server"}, true, false},
      {{"service", "--server=1"}, false, false},
      {{"service", "--SERVER"}, false, false},
      {{"service", "-x"}, false, true},
      {{"service", "-"}, false, true},
      {{"service", ""}, false, true},
      {{"service", "x", "--server"}, false, true},
      {{}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(is_server_args(c.args), c.server);
    EXPECT_EQ(is_main_args(c.args), c.main);
  }
}

TEST(ProgramArgs, Flags_StayAsReadFirst) {
  {
    // Has to be the first read of both flags in this process, since that read fixes them.
    hostos::testing::FixedCommandLine args({"service", "--server"});
    EXPECT_TRUE(is_server());
    EXPECT_FALSE(is_main());
  }
  // A different command line now, but the flags keep their first values.
  hostos::testing::FixedCommandLine args({"service"});
  EXPECT_TRUE(is_server());
  EXPECT_FALSE(is_main());
}

}  // namespace
}  // namespace libtessavar::common
