#include <fcntl.h>
#include <unistd.h>

#include "libs/hostos/command_line.h"
#include "libs/hostos/retry_on_eintr.h"

namespace hostos {
namespace {

// Reads /proc/self/cmdline, so no caller has to keep main's argv around. The kernel bounds
// its size by the argument limit of exec. Opened close-on-exec like every descriptor of ours:
// another thread may be starting a child meanwhile.
class LinuxCommandLine : public CommandLine {
 public:
  std::vector<std::string> arguments() override {
    std::string text;
    int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    while (true) {
      ssize_t n = retry_on_eintr([&] { return ::read(fd, buffer, sizeof(buffer)); });
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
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
