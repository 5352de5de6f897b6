/*
 * Creates and accepts Unix stream sockets, setting both flags within the creating system call, so
 * there is no gap in which another thread's child could inherit the descriptor.
 */
#include <sys/socket.h>

#include "libs/hostos/local_stream_socket.h"
#include "libs/hostos/os_error.h"
#include "libs/hostos/retry_on_eintr.h"

namespace hostos {

Result<int> open_local_stream_socket() {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return last_os_error();
  return fd;
}

Result<int> accept_local_stream(int listener) {
  // On Linux an accepted socket does not take these flags from its listener.
  const int fd = retry_on_eintr(
      [&] { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); });
  if (fd < 0) {
    // Linux may say either for "nothing pending"; callers test for one.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return std::make_error_code(std::errc::operation_would_block);
    }
    return last_os_error();
  }
  return fd;
}

}  // namespace hostos
