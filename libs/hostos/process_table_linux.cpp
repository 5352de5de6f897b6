/*
 * Reads other processes from /proc and probes them with signal 0. names() walks the entries of
 * /proc through parse_pid and read_comm, while the other two methods go straight to the given id.
 * Nothing is cached, so each answer is a snapshot, and a process may end between two steps.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <string_view>

#include "libs/hostos/os_error.h"
#include "libs/hostos/process_table.h"

namespace hostos {
namespace {

// The kernel never gives a longer path for /proc/PID/exe (PATH_MAX including the NUL).
constexpr size_t EXE_PATH_LIMIT = 4096;
// A process name is at most 15 bytes and a newline; anything longer is not a name.
constexpr size_t COMM_READ_LIMIT = 64;

// Accepts a name only if the whole of it is a decimal number from 1 to 4294967295: "42" gives 42,
// while "self", "42a" and "0" give nothing.
std::optional<uint32_t> parse_pid(std::string_view name) {
  uint32_t pid = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc() || end != name.data() + name.size() || pid == 0) return std::nullopt;
  return pid;
}

std::optional<std::string> read_comm(uint32_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/comm";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;  // the process ended meanwhile
  char buffer[COMM_READ_LIMIT];
  ssize_t n = ::read(fd, buffer, sizeof(buffer));
  ::close(fd);
  if (n < 0) return std::nullopt;
  std::string_view name(buffer, static_cast<size_t>(n));
  if (name.ends_with('\n')) name.remove_suffix(1);
  return std::string(name);
}

class LinuxProcessTable : public ProcessTable {
 public:
  Result<std::string> executable_path(uint32_t pid) override {
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string buffer(EXE_PATH_LIMIT, '\0');
    ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) return last_os_error();
    if (n == 0) return std::make_error_code(std::errc::no_such_file_or_directory);
    buffer.resize(static_cast<size_t>(n));
    return buffer;
  }

  std::map<uint32_t, std::string> names() override {
    std::map<uint32_t, std::string> out;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return out;
    while (dirent* entry = ::readdir(proc)) {
      auto pid = parse_pid(entry->d_name);
      if (!pid) continue;
      // A process that ended after readdir listed it is left out.
      if (auto name = read_comm(*pid)) out.emplace(*pid, std::move(*name));
    }
    ::closedir(proc);
    return out;
  }

  bool is_running(uint32_t pid) override {
    // kill reads 0 as the caller's own process group, and a larger value would turn negative and
    // no longer name one process.
    if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) return false;  // never a process id
    // Signal 0 delivers nothing and only checks the id; EPERM means the process exists but may not
    // be signalled. An ended child that its parent has not waited for still counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
  }
};

}  // namespace

std::unique_ptr<ProcessTable> ProcessTable::create() {
  return std::make_unique<LinuxProcessTable>();
}

}  // namespace hostos
