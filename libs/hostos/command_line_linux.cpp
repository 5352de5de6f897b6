#include <fstream>
#include <iterator>

#include "libs/hostos/command_line.h"

namespace hostos {
namespace {

// Reads /proc/self/cmdline, so no caller has to keep main's argv around. The kernel bounds
// its size by the argument limit of exec.
class LinuxCommandLine : public CommandLine {
 public:
  std::vector<std::string> arguments() override {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\0', start);
      if (end == std::string::npos) end = text.size();
      args.emplace_back(text, start, end - start);
      start = end + 1;
    }
    return args;
  }
};

}  // namespace

std::unique_ptr<CommandLine> CommandLine::create() { return std::make_unique<LinuxCommandLine>(); }

}  // namespace hostos
