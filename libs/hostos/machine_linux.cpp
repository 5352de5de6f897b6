/*
 * Reads the machine id from one of two files, the host name from the system, and the MAC addresses
 * from the interface list. The id and host name report failure as an error, whereas the addresses
 * just come back empty.
 */
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "libs/hostos/machine.h"
#include "libs/hostos/os_error.h"

namespace hostos {
namespace {

// A machine id is 32 hex digits and a newline; 4 KiB is far more than any valid file.
constexpr size_t MAX_MACHINE_ID_FILE = 4096;

Result<std::string> read_trimmed(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_os_error();
  std::string text(MAX_MACHINE_ID_FILE, '\0');
  ssize_t n = ::read(fd, text.data(), text.size());
  // Saved at once, because close may overwrite errno.
  int err = errno;
  ::close(fd);
  if (n < 0) return os_error(err);
  text.resize(static_cast<size_t>(n));
  auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  auto begin = std::find_if_not(text.begin(), text.end(), is_space);
  // The base of the reverse iterator lies just past the last character kept: for "ab\n" it is
  // offset 2, giving "ab".
  auto end = std::find_if_not(text.rbegin(), text.rend(), is_space).base();
  // In a file of white space only, begin reaches the end of the text and end its start, so they
  // cross; in an empty file they are equal.
  if (begin >= end) return std::make_error_code(std::errc::no_message_available);
  return std::string(begin, end);
}

class LinuxMachine : public Machine {
 public:
  Result<std::string> machine_uid() override {
    auto primary = read_trimmed("/etc/machine-id");
    if (primary) return primary;
    auto fallback = read_trimmed("/var/lib/dbus/machine-id");
    if (fallback) return fallback;
    // When both files fail, the error of the preferred one is reported.
    return primary.error();
  }

  Result<std::string> host_name() override {
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is held back and stays zero, so the name is terminated even if it was cut.
    if (gethostname(name, sizeof(name) - 1) != 0) {
      return last_os_error();
    }
    return std::string(name);
  }

  std::vector<MacAddress> mac_addresses() override {
    std::vector<MacAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
      // An interface may have no address, and it is listed once per address family; the AF_PACKET
      // entry carries the hardware address.
      if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET) continue;
      if ((it->ifa_flags & IFF_LOOPBACK) != 0) continue;
      const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
      if (link->sll_halen != 6) continue;
      MacAddress mac;
      std::copy_n(link->sll_addr, 6, mac.begin());
      if (std::all_of(mac.begin(), mac.end(), [](uint8_t b) { return b == 0; })) continue;
      out.push_back(mac);
    }
    freeifaddrs(list);
    return out;
  }
};

}  // namespace

std::unique_ptr<Machine> Machine::create() { return std::make_unique<LinuxMachine>(); }

}  // namespace hostos
