/*
 * Makes the socket with raw system calls, since the reuse options must be set before the bind, and
 * then hands the descriptor to an Asio socket. Until `assign` succeeds the descriptor belongs to
 * this function, so a failure after its creation closes it here.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "libs/qel_common/src/tcp/new_socket.h"

namespace qel_common::tcp {

Result<boost::asio::ip::tcp::socket> new_socket(const boost::asio::any_io_executor& executor,
                                                const SocketAddress& bind_to) {
  const auto protocol = bind_to.protocol();
  // Linux has no per-socket no-SIGPIPE option: Asio sends with MSG_NOSIGNAL instead.
  const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error::from_errno(errno);
  const int on = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, bind_to.data(), static_cast<socklen_t>(bind_to.size())) != 0) {
    // `close` may overwrite errno, so the bind's error is saved first.
    const int err = errno;
    ::close(fd);
    return Error::from_errno(err);
  }
  boost::system::error_code ec;
  boost::asio::ip::tcp::socket socket(executor);
  socket.assign(protocol, fd, ec);
  if (ec) {
    ::close(fd);
    return Error::from_os(ec);
  }
  return socket;
}

}  // namespace qel_common::tcp
