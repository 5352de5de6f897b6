// The command table of the diagnostic tool. Each command family registers its commands from
// its own file with a static `CommandRegistration`; `main` parses the shared options and runs
// the command named first on the line.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "libs/qel_common/src/error.h"

namespace diag {

struct Command {
  std::string_view name;
  std::string_view usage;  // the arguments after the name, for the usage text
  // Prints its result on standard output; an error is printed by `main` on standard error.
  // `self` is this entry, for its usage text.
  qel_common::Result<void> (*run)(const Command& self, std::span<const std::string> args);
};

struct CommandRegistration {
  explicit CommandRegistration(Command command);
};

// The error of a command line that does not fit the command's usage.
qel_common::Error usage_error(const Command& command);

}  // namespace diag
