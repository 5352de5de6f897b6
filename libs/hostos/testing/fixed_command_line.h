// Program arguments of the test's choosing:
//   hostos::testing::FixedCommandLine args({"/Applications/x/service", "--server"});
// serves as hostos::command_line() until it goes out of scope.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libs/hostos/command_line.h"
#include "libs/hostos/testing/override.h"

namespace hostos::testing {

class FixedCommandLine {
 public:
  explicit FixedCommandLine(std::vector<std::string> args)
      : override_(std::make_unique<Fixed>(std::move(args))) {}

 private:
  class Fixed : public CommandLine {
   public:
    explicit Fixed(std::vector<std::string> args) : args_(std::move(args)) {}
    std::vector<std::string> arguments() override { return args_; }

   private:
    std::vector<std::string> args_;
  };

  Override<CommandLine> override_;
};

}  // namespace hostos::testing
