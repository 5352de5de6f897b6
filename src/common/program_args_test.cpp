#include "src/common/program_args.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

// Read in a child: once read, the flags stay for the life of the process, and the close tests
// that come later must read them under their own arguments.
TEST(ProgramArgsDeathTest, Flags_StayAsReadFirst) {
  auto report = [] { std::fprintf(stderr, "server %d, main %d\n", is_server(), is_main()); };
  EXPECT_EXIT(
      {
        {
          hostos::testing::FixedCommandLine args({"service", "--server"});
          report();
        }
        hostos::testing::FixedCommandLine args({"service"});
        report();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "server 1, main 0\nserver 1, main 0\n");
}

}  // namespace
}  // namespace libtessavar::common
