/*
 * Finds the console's owner with stat, which follows links; a failure gives no value, so it cannot
 * be mistaken for uid 0.
 */
#include <sys/stat.h>

#include "libs/hostos/console.h"

namespace hostos {
namespace {

class LinuxConsole : public Console {
 public:
  std::optional<uint32_t> owner_uid() override {
    struct stat info {};
    if (::stat("/dev/console", &info) != 0) return std::nullopt;
    return static_cast<uint32_t>(info.st_uid);
  }
};

}  // namespace

std::unique_ptr<Console> Console::create() { return std::make_unique<LinuxConsole>(); }

}  // namespace hostos
