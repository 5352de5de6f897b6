// Child processes of our own program: start one, ask whether it has ended, kill it and wait for
// it. Used by the hardware-codec check, which supervises one child for a bounded time; tests
// replace it through hostos::testing::Override to script the child's life.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/hostos/result.h"
#include "libs/hostos/service_slot.h"

namespace hostos {

// How a child ended.
struct ExitStatus {
  enum class Kind { Exited, Signalled };
  Kind kind;
  int value;  // the exit code, or the signal's number

  static ExitStatus exited(int code) { return {Kind::Exited, code}; }
  static ExitStatus signalled(int signal) { return {Kind::Signalled, signal}; }
  // "exit status: 3", or "signal: 9 (SIGKILL)".
  std::string text() const;
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// A child stays a zombie, and so keeps its pid, until `try_wait` or `wait` has reported its
// end; nothing else in the process may reap it (no SIGCHLD handler, SIGCHLD not ignored), or
// a kill after that could reach a process that got the pid since.
class ChildProcesses {
 public:
  virtual ~ChildProcesses() = default;
  static std::unique_ptr<ChildProcesses> create();

  // Starts `program` with `arguments` after its own name, with this process's environment and
  // standard streams. Every other descriptor of this process is close-on-exec, so the child
  // holds none of our sockets or files.
  [[nodiscard]] virtual Result<pid_t> spawn(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments) = 0;
  // The child's end once it has ended (it is reaped then: ask no more), nothing while it runs.
  [[nodiscard]] virtual Result<std::optional<ExitStatus>> try_wait(pid_t child) = 0;
  // Sends SIGKILL.
  [[nodiscard]] virtual Result<void> kill(pid_t child) = 0;
  // Blocks until the child has ended, and reaps it.
  [[nodiscard]] virtual Result<ExitStatus> wait(pid_t child) = 0;
};

inline ChildProcesses& child_processes() { return ServiceSlot<ChildProcesses>::get(); }

}  // namespace hostos
