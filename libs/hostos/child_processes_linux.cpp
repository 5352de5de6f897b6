/*
 * Starts children with posix_spawn and follows each by its pid with waitpid and kill. Both waiting
 * methods pass waitpid's raw status through one helper, and system failures come back as errors in
 * the Result. A pid from spawn can be waited for or killed until a waiting method has returned a
 * status, because that call reaps the child.
 */
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>

#include <cerrno>

#include "libs/hostos/child_processes.h"
#include "libs/hostos/os_error.h"
#include "libs/hostos/retry_on_eintr.h"

extern char** environ;

namespace hostos {
namespace {

ExitStatus from_wait_status(int status) {
  // WEXITSTATUS has a meaning only after a normal exit, so death by signal is sorted out first.
  if (WIFSIGNALED(status)) return ExitStatus::signalled(WTERMSIG(status));
  return ExitStatus::exited(WEXITSTATUS(status));
}

class LinuxChildProcesses : public ChildProcesses {
 public:
  Result<pid_t> spawn(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments) override {
    std::string name = program.native();
    // argv needs writable char pointers, hence the copies; both they and the name must stay
    // unchanged until posix_spawn returns.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{name.data()};
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn reports its failure as the return value, not through errno.
    int err = ::posix_spawn(&child, name.c_str(), nullptr, nullptr, argv.data(), environ);
    if (err != 0) return os_error(err);
    return child;
  }

  Result<std::optional<ExitStatus>> try_wait(pid_t child) override {
    int status = 0;
    pid_t ended = retry_on_eintr([&] { return ::waitpid(child, &status, WNOHANG); });
    if (ended < 0) return os_error(errno);
    // With WNOHANG, 0 means the child is still running and status was not filled in.
    if (ended == 0) return std::optional<ExitStatus>();
    return std::optional<ExitStatus>(from_wait_status(status));
  }

  Result<void> kill(pid_t child) override {
    if (::kill(child, SIGKILL) != 0) return os_error(errno);
    return {};
  }

  Result<ExitStatus> wait(pid_t child) override {
    int status = 0;
    if (retry_on_eintr([&] { return ::waitpid(child, &status, 0); }) < 0) return os_error(errno);
    return from_wait_status(status);
  }
};

}  // namespace

std::string ExitStatus::text() const {
  if (kind == Kind::Exited) return "exit status: " + std::to_string(value);
  // Null for a number without an abbreviation, such as a real-time signal; the text then ends
  // after the number.
  const char* abbreviation = ::sigabbrev_np(value);
  std::string out = "signal: " + std::to_string(value);
  if (abbreviation != nullptr) out += std::string(" (SIG") + abbreviation + ")";
  return out;
}

std::unique_ptr<ChildProcesses> ChildProcesses::create() {
  return std::make_unique<LinuxChildProcesses>();
}

}  // namespace hostos
