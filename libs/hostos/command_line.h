// The arguments the process was started with, the program name first. Used for the log
// files' base name and the two flags taken from the first argument; tests replace it
// through hostos::testing::Override.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "libs/hostos/service_slot.h"

namespace hostos {

class CommandLine {
 public:
  virtual ~CommandLine() = default;
  static std::unique_ptr<CommandLine> create();

  // argv as bytes, argv[0] first; empty when they cannot be read.
  virtual std::vector<std::string> arguments() = 0;
};

inline CommandLine& command_line() { return ServiceSlot<CommandLine>::get(); }

}  // namespace hostos
