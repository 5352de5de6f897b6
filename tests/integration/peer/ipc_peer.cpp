// A local peer of the service for the black-box tests: connects to the socket path given as
// its one argument and relays bytes both ways between it and its standard input (one end of
// a socket pair the test holds), passing on each side's end of stream as a half close. The
// service checks this process's user and executable, so tests run it as whom and from where
// they need. Exits 0 when both directions have ended, 2 when the connect fails.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "libs/hostos/retry_on_eintr.h"

namespace {

// Copies what `from` has to `to`; false at the end of `from`'s stream (or a failure).
bool relay_some(int from, int to) {
  char buffer[65536];
  ssize_t got = hostos::retry_on_eintr([&] { return ::read(from, buffer, sizeof buffer); });
  if (got <= 0) return false;
  for (ssize_t done = 0; done < got;) {
    ssize_t put = hostos::retry_on_eintr(
        [&] { return ::send(to, buffer + done, static_cast<size_t>(got - done), MSG_NOSIGNAL); });
    if (put <= 0) return false;
    done += put;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strlen(argv[1]) >= sizeof(sockaddr_un::sun_path)) return 2;
  const int service = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, argv[1]);
  if (::connect(service, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;

  const int test = 0;
  pollfd ends[2] = {{test, POLLIN, 0}, {service, POLLIN, 0}};
  while (ends[0].fd >= 0 || ends[1].fd >= 0) {
    if (hostos::retry_on_eintr([&] { return ::poll(ends, 2, -1); }) < 0) return 1;
    for (int side = 0; side < 2; ++side) {
      if (ends[side].fd < 0 || ends[side].revents == 0) continue;
      const int other = side == 0 ? service : test;
      if (!relay_some(ends[side].fd, other)) {
        ::shutdown(other, SHUT_WR);
        ends[side].fd = -1;  // poll skips it from now on
      }
    }
  }
  return 0;
}
