// A service instance of its own for one black-box test (or benchmark): a temporary tree with
// a home folder, the service binary and the test peer side by side in bin/, and a signed
// customisation file in Resources/ that gives the instance an application name of its own,
// so its socket folder under /tmp, its log and its configuration files are its own too.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/qel_common/src/testing/temp_dir.h"

namespace service_test {

using namespace std::chrono_literals;

// Peers are served only when root or the console's owner, and the console belongs to root on
// Linux: tests that talk to the service skip with this reason when not run as root.
inline constexpr char NEEDS_ROOT[] = "the service serves only root and the console's owner";

// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Puts the executable `from` at `to`: a hard link where the file system allows one (the
// binaries are large), else a copy.
void place_binary(const std::filesystem::path& from, const std::filesystem::path& to);

class ServiceSandbox {
 public:
  // `log_filter` is the service's level filter (TESSAVAR_LOG).
  explicit ServiceSandbox(std::string log_filter = "trace");
  // Kills what is still running and removes the tree and the socket folder.
  ~ServiceSandbox();
  ServiceSandbox(const ServiceSandbox&) = delete;
  ServiceSandbox& operator=(const ServiceSandbox&) = delete;

  const std::string& app_name() const { return app_name_; }
  std::filesystem::path home() const { return root_.path() / "home"; }
  // The folder of the service binary, named "service", and of its peers (see peer.h).
  std::filesystem::path bin() const { return root_.path() / "bin"; }
  std::filesystem::path socket_folder() const { return "/tmp/" + app_name_ + "-service"; }
  std::filesystem::path socket_path() const { return socket_folder() / "ipc_service"; }
  std::filesystem::path log_file() const;
  // The configuration record file "<app><suffix>.toml".
  std::filesystem::path config_file(std::string_view suffix) const;

  // What the service is started with on descriptors 0, 1 and 2.
  enum class StandardDescriptors { Inherited, Closed };

  // Starts the service and waits until it serves: its pid file names it. A failure says so
  // with the service's log.
  [[nodiscard]] ::testing::AssertionResult start(
      StandardDescriptors descriptors = StandardDescriptors::Inherited);
  // Starts another process of the service binary with `arguments` after its name and gives
  // its pid, without waiting.
  pid_t spawn(StandardDescriptors descriptors = StandardDescriptors::Inherited,
              std::vector<std::string> arguments = {}) const;
  pid_t pid() const { return pid_; }
  // Starts the dispatcher's test host (bin/dispatcher_host) with `arguments` after its name,
  // serving the unprotected channel `postfix`, and gives its pid without waiting. Its standard
  // error, where the simulated platform reports what it was asked, goes to host_stderr(). From
  // then on the log functions below read the host's log, named after its program. Its
  // network tests reach `rendezvous_servers` (host:port texts) when some are given.
  pid_t spawn_host(std::string postfix, std::vector<std::string> arguments = {},
                   const std::vector<std::string>& rendezvous_servers = {});
  std::string host_stderr() const;
  // The socket of this user's channel `postfix`, as an unprotected channel places it.
  std::filesystem::path user_socket_path(std::string_view postfix) const;
  // Kills the service with SIGKILL (nothing is cleaned up) and reaps it.
  void kill_hard();
  // The exit status of `pid` once it ended within `limit`; nothing when it still runs
  // (or was killed by a signal).
  static std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit);

  // The text of the service's current log file.
  std::string log() const;
  // True once the log holds `text` `times` times, within `limit`.
  bool wait_for_log(std::string_view text, size_t times = 1,
                    std::chrono::milliseconds limit = 5s) const;
  size_t log_count(std::string_view text) const;

  // Resident memory of the running service, in bytes.
  size_t resident_bytes() const;

 private:
  pid_t exec_child(const std::string& program_name, std::vector<std::string> arguments,
                   std::vector<std::string> environment, StandardDescriptors descriptors,
                   const std::filesystem::path& standard_error) const;

  qel_common::testing::TempDir root_;
  std::string app_name_;
  std::string log_filter_;
  std::string log_stem_ = "service";
  pid_t pid_ = -1;
};

}  // namespace service_test
