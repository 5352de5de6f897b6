#include <unistd.h>

#include <cerrno>
#include <string>

#include "libs/hostos/retry_on_eintr.h"
#include "libs/hostos/system_log.h"

namespace hostos {
namespace {

class StderrSystemLog : public SystemLog {
 public:
  void write(std::string_view line) override {
    // One write per line, so lines of different threads never interleave.
    std::string text(line);
    text += '\n';
    const char* at = text.data();
    size_t left = text.size();
    while (left > 0) {
      ssize_t written = retry_on_eintr([&] { return ::write(STDERR_FILENO, at, left); });
      if (written <= 0) return;  // nowhere to report it
      at += written;
      left -= static_cast<size_t>(written);
    }
  }
};

}  // namespace

std::unique_ptr<SystemLog> SystemLog::create() { return std::make_unique<StderrSystemLog>(); }

}  // namespace hostos
