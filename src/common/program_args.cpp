/*
 * Derives the two flags from the argument list, keeping the plain rules apart from the cached
 * reads so that they can be tested with any list.
 */
#include "src/common/program_args.h"

#include "libs/hostos/command_line.h"

namespace libtessavar::common {

bool is_server_args(const std::vector<std::string>& args) {
  return args.size() > 1 && args[1] == "--server";
}

bool is_main_args(const std::vector<std::string>& args) {
  // The size check comes first, so `args[1]` is not read from a shorter list.
  return args.size() < 2 || !args[1].starts_with("--");
}

bool is_server() {
  static const bool SERVER_ARG_FLAG = is_server_args(hostos::command_line().arguments());
  return SERVER_ARG_FLAG;
}

bool is_main() {
  static const bool IS_MAIN = is_main_args(hostos::command_line().arguments());
  return IS_MAIN;
}

}  // namespace libtessavar::common
