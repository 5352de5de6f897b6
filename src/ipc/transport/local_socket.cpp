#include "src/ipc/transport/local_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>

#include "libs/hostos/local_stream_socket.h"
#include "libs/qel_common/src/deadline.h"

namespace libtessavar::ipc {

namespace {

namespace asio = boost::asio;
using asio::experimental::awaitable_operators::operator||;
using qel_common::Error;
using qel_common::Result;

// How often a connect to a listener with a full backlog is tried again.
constexpr std::chrono::milliseconds BACKLOG_RETRY_INTERVAL{10};

struct SocketAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

Result<SocketAddress> socket_address(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return Error(PATH_HAS_NUL_TEXT);
  if (path.size() >= SOCKET_PATH_ROOM) return Error(PATH_TOO_LONG_TEXT);
  SocketAddress result;
  result.address.sun_family = AF_UNIX;
  std::memcpy(result.address.sun_path, path.data(), path.size());
  // An empty path gets no terminating NUL: with one, Linux would read it as the empty name of
  // an abstract socket instead of refusing it.
  // Below sizeof(sockaddr_un): the path is shorter than SOCKET_PATH_ROOM, checked above.
  result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() +
                                         (path.empty() ? 0 : 1));
  return result;
}

}  // namespace

asio::awaitable<Result<LocalSocket>> connect_local_socket(uint64_t ms, std::string_view path) {
  const auto deadline = qel_common::deadline_after(ms);
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor, deadline);

  const auto address = socket_address(path);
  if (!address) co_return address.error();

  const auto opened = hostos::open_local_stream_socket();
  if (!opened) co_return Error::from_os(opened.error());
  const int fd = *opened;
  LocalSocket socket(executor);
  boost::system::error_code ec;
  socket.assign(asio::local::stream_protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    co_return Error::from_os(ec);
  }

  for (;;) {
    const auto* raw_address = reinterpret_cast<const sockaddr*>(&address->address);
    if (::connect(fd, raw_address, address->length) == 0) co_return std::move(socket);
    const int err = errno;
    if (err == EAGAIN) {
      // Linux's answer when the listener's backlog is full. The socket is not connected (a
      // readiness wait would wrongly report it so); ask again until the limit.
      if (std::chrono::steady_clock::now() >= deadline) co_return qel_common::deadline_elapsed();
      timer.expires_at(
          std::min(deadline, std::chrono::steady_clock::now() + BACKLOG_RETRY_INTERVAL));
      const auto [wait_error] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
      if (wait_error) co_return Error::from_os(wait_error);  // the task was cancelled
      continue;
    }
    if (err != EINPROGRESS) co_return Error::from_errno(err);

    // Kept for systems that do complete local connects later: wait until writable, then the
    // socket's pending error decides.
    timer.expires_at(deadline);
    const auto woke =
        co_await (socket.async_wait(LocalSocket::wait_write, asio::as_tuple(asio::use_awaitable)) ||
                  timer.async_wait(asio::as_tuple(asio::use_awaitable)));
    if (woke.index() == 1) co_return qel_common::deadline_elapsed();
    if (const auto [wait_error] = std::get<0>(woke); wait_error)
      co_return Error::from_os(wait_error);
    int pending = 0;
    socklen_t pending_length = sizeof(pending);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &pending_length) != 0) {
      co_return Error::from_errno(errno);
    }
    if (pending != 0) co_return Error::from_errno(pending);
    co_return std::move(socket);
  }
}

}  // namespace libtessavar::ipc
