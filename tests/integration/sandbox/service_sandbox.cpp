/*
 * Builds a throwaway tree for one service process, starts and stops that process, and reads back
 * what it leaves on disk. The constructor picks a unique application name and signs it into the
 * customisation file; the socket, log and configuration paths derive from the same name. Every
 * child goes through exec_child, but only start() records one in pid_, which kill_hard(), the
 * destructor and resident_bytes() rely on. Waiting is done by polling against a deadline. The log
 * functions follow log_stem_, which spawn_host() switches.
 */
#include "tests/integration/sandbox/service_sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "src/common/testing/custom_client_signer.h"
#include "tests/integration/host/dispatcher_host.h"

namespace service_test {
namespace {

namespace fs = std::filesystem;

// The secret half of the key the test build of the service verifies customisation files with
// (tests/integration/CMakeLists.txt). It signs nothing outside these tests.
constexpr char SIGNING_SEED[] = "service integration tests only..";

const libtessavar::common::testing::CustomClientSigner& signer() {
  static const auto* signer = [] {
    // The span covers the seed's 32 characters and leaves out the literal's closing zero byte. The
    // object is never deleted, so it stays usable while other statics are destroyed.
    auto* made = new libtessavar::common::testing::CustomClientSigner(
        std::span<const uint8_t, 32>(reinterpret_cast<const uint8_t*>(SIGNING_SEED), 32));
    if (made->public_key() != TEST_CUSTOM_CLIENT_PUBLIC_KEY) {
      std::fprintf(stderr, "the signing seed does not match the test build's public key\n");
      std::abort();
    }
    return made;
  }();
  return *signer;
}

// Asks the predicate before the clock, so even a limit of zero tests it once and a condition met
// during the last sleep still counts.
template <typename Predicate>
bool wait_until(Predicate done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void place_binary(const fs::path& from, const fs::path& to) {
  std::error_code error;
  // With an error code, a failed link (across file systems, say) falls through to the copy. The
  // copy throws when it fails too, for instance because `to` already exists.
  fs::create_hard_link(from, to, error);
  if (error) fs::copy_file(from, to);
}

ServiceSandbox::ServiceSandbox(std::string log_filter) : log_filter_(std::move(log_filter)) {
  static std::atomic<int> counter{0};
  // The process id separates test processes running side by side, the counter the sandboxes within
  // one: pid 4242 gives qelit4242n0, then qelit4242n1.
  app_name_ = "qelit" + std::to_string(::getpid()) + "n" + std::to_string(counter++);
  fs::remove_all(socket_folder());  // left by an earlier process with the same pid
  // Peers run as other users must reach their binary.
  fs::permissions(root_.path(), fs::perms(0755));
  fs::create_directories(home());
  fs::create_directories(bin());
  place_binary(SERVICE_BINARY, bin() / "service");
  place_binary(DISPATCHER_HOST_BINARY, bin() / "dispatcher_host");
  root_.write("Resources/custom.txt", signer().sign(R"({"app-name":")" + app_name_ + R"("})"));
}

ServiceSandbox::~ServiceSandbox() {
  // The service must be dead before its folders go, or it could still write to them; root_ is
  // destroyed only after this body.
  if (pid_ > 0) kill_hard();
  std::error_code ignored;
  fs::remove_all(socket_folder(), ignored);
}

fs::path ServiceSandbox::log_file() const {
  return home() / "Library/Logs" / app_name_ / "service" / (log_stem_ + "_rCURRENT.log");
}

fs::path ServiceSandbox::config_file(std::string_view suffix) const {
  return home() / "Library/Preferences" / ("com.pelvaro." + app_name_) /
         (app_name_ + std::string(suffix) + ".toml");
}

// The pid is not kept in pid_, so the destructor does not stop this child: the caller has to reap
// it, with wait_exit() or by killing it. The same holds for spawn_host().
pid_t ServiceSandbox::spawn(StandardDescriptors descriptors,
                            std::vector<std::string> arguments) const {
  return exec_child("service", std::move(arguments), {}, descriptors, {});
}

pid_t ServiceSandbox::spawn_host(std::string postfix, std::vector<std::string> arguments,
                                 const std::vector<std::string>& rendezvous_servers) {
  log_stem_ = "dispatcher_host";
  std::vector<std::string> environment = {std::string(DISPATCHER_HOST_POSTFIX_VARIABLE) + "=" +
                                          postfix};
  // Servers "a:1" and "b:2" become the value "a:1,b:2"; with none given the variable is not set at
  // all.
  if (!rendezvous_servers.empty()) {
    environment.push_back(fmt::format("{}={}", DISPATCHER_HOST_RENDEZVOUS_VARIABLE,
                                      fmt::join(rendezvous_servers, ",")));
  }
  return exec_child("dispatcher_host", std::move(arguments), std::move(environment),
                    StandardDescriptors::Inherited, root_.path() / "host.stderr");
}

std::string ServiceSandbox::host_stderr() const { return read_file(root_.path() / "host.stderr"); }

fs::path ServiceSandbox::user_socket_path(std::string_view postfix) const {
  return "/tmp/" + app_name_ + "-" + std::to_string(::geteuid()) + "/ipc" + std::string(postfix);
}

pid_t ServiceSandbox::exec_child(const std::string& program_name,
                                 std::vector<std::string> arguments,
                                 std::vector<std::string> environment,
                                 StandardDescriptors descriptors,
                                 const fs::path& standard_error) const {
  const std::string program = (bin() / program_name).native();
  // This is the child's entire environment, as execve passes on nothing of the test's own. HOME
  // keeps the child's files inside the sandbox.
  environment.insert(environment.end(), {"HOME=" + home().native(), "TESSAVAR_LOG=" + log_filter_,
                                         "PATH=/usr/bin:/bin"});
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string name = program_name;
  std::vector<char*> argv = {name.data()};
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The pointer arrays are complete before the fork, so the child makes only plain system calls;
  // allocating there could deadlock if another thread held the heap lock.
  const pid_t child = ::fork();
  if (child == 0) {
    if (descriptors == StandardDescriptors::Closed) {
      for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    }
    if (!standard_error.empty()) {
      const int fd = ::open(standard_error.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (fd < 0 || ::dup2(fd, STDERR_FILENO) != STDERR_FILENO) ::_exit(126);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  return child;
}

::testing::AssertionResult ServiceSandbox::start(StandardDescriptors descriptors) {
  pid_ = spawn(descriptors);
  const fs::path pid_file = socket_path().native() + ".pid";
  const bool serving = wait_until(
      [&] {
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          return true;  // ended: reported below
        }
        // Comparing with the new pid matters after kill_hard(), when the old pid file may still be
        // there naming the dead process.
        return read_file(pid_file) == std::to_string(pid_);
      },
      10s);
  // The wait also succeeds when the child ended early, and pid_ is then -1, so both conditions are
  // needed.
  if (serving && pid_ > 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the service did not come up; its log:\n" << log();
}

void ServiceSandbox::kill_hard() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::optional<int> ServiceSandbox::wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  // A successful waitpid reaps the child, so a pid can be waited for only once. On a time-out the
  // child is left running.
  if (!wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
    return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

std::string ServiceSandbox::log() const { return read_file(log_file()); }

size_t ServiceSandbox::log_count(std::string_view text) const {
  const std::string all = log();
  size_t count = 0;
  // Moving on by one character counts overlapping matches too: "aa" occurs twice in "aaa".
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
  return count;
}

bool ServiceSandbox::wait_for_log(std::string_view text, size_t times,
                                  std::chrono::milliseconds limit) const {
  return wait_until([&] { return log_count(text) >= times; }, limit);
}

size_t ServiceSandbox::resident_bytes() const {
  std::istringstream status(read_file("/proc/" + std::to_string(pid_) + "/status"));
  for (std::string line; std::getline(status, line);) {
    // The kernel reports kB and stoul stops at the unit: "VmRSS: 2048 kB" gives 2097152.
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

}  // namespace service_test
