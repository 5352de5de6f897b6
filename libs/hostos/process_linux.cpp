/*
 * Answers the process facts with Linux system calls and takes the executable's path from the
 * /proc/self/exe link.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "libs/hostos/os_error.h"
#include "libs/hostos/process.h"

namespace hostos {
namespace {

class LinuxProcess : public Process {
 public:
  pid_t pid() override { return ::getpid(); }
  uint64_t thread_number() override { return static_cast<uint64_t>(::syscall(SYS_gettid)); }
  Result<std::filesystem::path> executable_path() override {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (n < 0) return last_os_error();
    // readlink cuts a long path without an error, so a full buffer may hold only part of it and
    // counts as a failure.
    if (static_cast<size_t>(n) == sizeof(buffer)) {
      return std::make_error_code(std::errc::filename_too_long);
    }
    // readlink writes no closing NUL, so the length must be given.
    return std::filesystem::path(std::string(buffer, static_cast<size_t>(n)));
  }
};

}  // namespace

std::unique_ptr<Process> Process::create() { return std::make_unique<LinuxProcess>(); }

}  // namespace hostos
